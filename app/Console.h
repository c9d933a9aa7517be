#pragma once

// The terminal the headless mode talks to. Output is UTF-8 and flushed line by line so that a
// log or a pipe sees each status as it happens.

#include <QString>

#include <optional>

namespace qkq::app {

class Console
{
public:
    virtual ~Console() = default;

    // Results and progress: standard output.
    virtual void writeLine(const QString &text) = 0;
    // Questions waiting for an answer: standard error, so that they stay off captured output.
    virtual void prompt(const QString &text) = 0;
    // Whether standard input is a terminal a person can answer on.
    virtual bool isInteractive() const = 0;
    // One line of standard input without its line break; nothing at end of input.
    virtual std::optional<QString> readLine(bool echo) = 0;
};

class StdConsole final : public Console
{
public:
    void writeLine(const QString &text) override;
    void prompt(const QString &text) override;
    bool isInteractive() const override;
    std::optional<QString> readLine(bool echo) override;
};

} // namespace qkq::app
