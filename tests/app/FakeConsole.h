#pragma once

#include "cli/Console.h"

#include <QStringList>

namespace qkq::testing {

// A terminal in memory: records what was written and answers reads from a script.
class FakeConsole final : public cli::Console
{
public:
    QStringList lines;
    QString errors;
    QStringList prompts;
    bool interactive = false;
    bool outputOnTheTerminal = true; // false: standard output redirected to a file or a pipe
    QStringList typed; // answers to readLine, in order; end of input once empty
    QList<bool> readEchoes;

    void writeLine(const QString &text) override { lines.append(text); }
    void writeError(const QString &text) override { errors += text; }
    bool isInteractive() const override { return interactive; }
    bool outputMeetsThePrompt() const override { return outputOnTheTerminal; }
    std::optional<QString> readLine(const QString &prompt, bool echo) override
    {
        prompts.append(prompt);
        readEchoes.append(echo);
        if (typed.isEmpty())
            return std::nullopt;
        return typed.takeFirst();
    }
};

} // namespace qkq::testing
