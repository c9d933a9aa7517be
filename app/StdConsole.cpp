#include "Console.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace qkq::app {

namespace {

// Turns terminal echo off for its lifetime, so a typed password never appears on screen.
class EchoOff
{
public:
    EchoOff()
    {
#ifdef _WIN32
        input_ = GetStdHandle(STD_INPUT_HANDLE);
        active_ = GetConsoleMode(input_, &saved_)
            && SetConsoleMode(input_, saved_ & ~DWORD(ENABLE_ECHO_INPUT));
#else
        active_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~EchoOff()
    {
        if (!active_)
            return;
#ifdef _WIN32
        SetConsoleMode(input_, saved_);
#else
        // TCSANOW: whatever was typed after the password, e.g. the confirmation, is kept.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
#endif
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool active_ = false;
#ifdef _WIN32
    HANDLE input_ = nullptr;
    DWORD saved_ = 0;
#else
    termios saved_ {};
#endif
};

void writeUtf8(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

void StdConsole::writeLine(const QString &text)
{
    writeUtf8(stdout, text + QLatin1Char('\n'));
}

void StdConsole::writeError(const QString &text)
{
    writeUtf8(stderr, text);
}

bool StdConsole::isInteractive() const
{
#ifdef _WIN32
    return _isatty(_fileno(stdin));
#else
    return isatty(STDIN_FILENO);
#endif
}

std::optional<QString> StdConsole::readLine(const QString &prompt, bool echo)
{
    std::string line;
    bool gotLine = false;
    if (echo) {
        writeUtf8(stderr, prompt);
        gotLine = static_cast<bool>(std::getline(std::cin, line));
    } else {
        const EchoOff echoOff;
        writeUtf8(stderr, prompt);
        gotLine = static_cast<bool>(std::getline(std::cin, line));
        writeUtf8(stderr, QStringLiteral("\n"));
    }
    if (!gotLine)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line);
}

} // namespace qkq::app
