#include "Console.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace qkq::cli {

namespace {

// Turns terminal echo off for its lifetime, so a typed password never appears on screen.
class EchoOff
{
public:
    EchoOff()
    {
        active_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        // TCSANOW: whatever was typed after the password, e.g. the confirmation, is kept.
        if (active_)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool active_ = false;
    termios saved_ {};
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
    return !borrowed_ && isatty(STDIN_FILENO);
}

bool StdConsole::outputMeetsThePrompt() const
{
    return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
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

} // namespace qkq::cli
