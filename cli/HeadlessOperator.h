#pragma once

// A job's operator when there is no window: field texts and ticks come from the command line, each
// finished step and message goes to the console as one line, a check's or a preview's result is
// printed, and the confirmation is answered by --yes or by the person at the terminal. With
// neither, the answer is Cancel.

#include "Console.h"
#include "HeadlessOptions.h"
#include "migration/operator/Operator.h"

namespace qkq::cli {

class HeadlessOperator final : public Operator
{
public:
    HeadlessOperator(HeadlessOptions options, QString password, Console &console);

    QString fieldText(Field field) const override;
    bool isTicked(CategoryId category) const override;
    bool isOptionTicked(RunOption option) const override;
    void setStatus(const QString &text) override;
    void setActivity(const QString &text) override;
    void setStartEnabled(bool enabled) override;
    bool confirm(const QString &caption, const Review &review) override;
    void showMessage(const QString &text) override;
    void showCheck(const QString &title, const Review &review) override;
    void showReport(const QString &title, const QString &text) override;
    void setProgress(int finished, int total) override;
    void copyStarted(const QString &targetTable) override;
    void appendLog(const QString &line) override;

private:
    HeadlessOptions options_;
    QString password_;
    Console &console_;
};

} // namespace qkq::cli
