#include "Console.h"
#include "Interrupts.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <poll.h>
#include <pthread.h>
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

// Waits until the terminal has input or an interrupt comes. The interrupts are held back from
// looking at the flag until ppoll lets them in, in one step with beginning to wait: a Ctrl-C
// typed just as the prompt appeared, before any read began, still ends the wait.
bool waitForInput()
{
    const sigset_t interrupts = interruptSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    bool ready = false;
    while (!interruptArrived()) {
        pollfd input {STDIN_FILENO, POLLIN, 0};
        const int answered = ppoll(&input, 1, nullptr, &previous);
        if (answered > 0) {
            ready = true;
            break;
        }
        if (answered < 0 && errno != EINTR)
            break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ready;
}

// One line from the terminal, without its line break; nothing at end of input or on an interrupt.
// A terminal in canonical mode hands over at most one line per read, so nothing typed ahead for
// the next prompt is taken.
std::optional<std::string> readTerminalLine()
{
    std::string line;
    char chunk[512];
    while (waitForInput()) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return line.empty() ? std::nullopt : std::optional(line);
        line.append(chunk, static_cast<size_t>(got));
        if (line.back() == '\n') {
            line.pop_back();
            return line;
        }
    }
    return std::nullopt;
}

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
    std::optional<std::string> line;
    if (echo) {
        writeUtf8(stderr, prompt);
        line = readTerminalLine();
    } else {
        const EchoOff echoOff;
        writeUtf8(stderr, prompt);
        line = readTerminalLine();
        writeUtf8(stderr, QStringLiteral("\n"));
    }
    if (!line)
        return std::nullopt;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return QString::fromUtf8(*line);
}

} // namespace qkq::cli
