#pragma once

// The terminal the headless mode talks to. Output is UTF-8 and flushed line by line so that a
// log or a pipe sees each status as it happens.

#include <QString>

#include <optional>

namespace qkq::cli {

class Console
{
public:
    virtual ~Console() = default;

    // Results and progress: standard output.
    virtual void writeLine(const QString &text) = 0;
    // Complaints about the command line: standard error.
    virtual void writeError(const QString &text) = 0;
    // Whether standard input is a terminal a person can answer on.
    virtual bool isInteractive() const = 0;
    // Whether standard output shows where the prompts do, so that a person answering a prompt
    // has read the question printed before it. False when the output goes to a file or a pipe.
    virtual bool outputMeetsThePrompt() const = 0;
    // Shows `prompt` on standard error, off captured output, and reads one line of standard
    // input without its line break; nothing at end of input. Without echo, the terminal stops
    // echoing before the prompt appears, so nothing typed in answer to it is ever shown.
    virtual std::optional<QString> readLine(const QString &prompt, bool echo) = 0;
};

class StdConsole final : public Console
{
public:
    // `borrowed`: a window program's console lent by the cmd it was started from (see
    // useStartingConsole). cmd reads the same keyboard, so a typed password could reach cmd,
    // which would echo it and keep it in its history: such a console is never prompted on.
    explicit StdConsole(bool borrowed = false) : borrowed_(borrowed) { }

    void writeLine(const QString &text) override;
    void writeError(const QString &text) override;
    bool isInteractive() const override;
    bool outputMeetsThePrompt() const override;
    std::optional<QString> readLine(const QString &prompt, bool echo) override;

private:
    bool borrowed_;
};

} // namespace qkq::cli
