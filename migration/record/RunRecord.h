#pragma once

// The record of one run: an operator standing between the run and the real operator. Every call
// is passed on unchanged; every text the operator is shown or asked, and the answer given, is
// also written to the run's record file with the local time, one line at a time as it happens.
//
// The file is made only once the run is confirmed, when the first question is answered OK; what
// came before is kept until then and written first. A run that is declined or never confirmed
// leaves no file. The password is never written: the header leaves it out, the tool's own texts
// hold none, and the texts of a driver or a server reach the run already scrubbed of it
// (db::Connection). So every line is written as it was handed over: a row count that equals the
// password stays a row count.
//
// The record ends with the categories whose copies ran, then the outcome. A run asks isTicked
// before each category's batches of each kind and runs them just when the answer is yes (see
// Operator), so a copy that starts belongs to the category last answered yes. A category whose
// schema batch ran before it was unticked copied nothing and is not listed.
//
// A record is a help, not a gate: when no folder takes the file, or a line cannot be written, the
// operator is told once in the run log and the run goes on without it.

#include "RecordFile.h"
#include "migration/operator/Operator.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace qkq {

struct RecordedCategory
{
    CategoryId id;
    QString caption;
};

// What the record's header names of the run.
struct RecordSubject
{
    QDateTime started;
    QString sqlAddress;
    QString userNo;
    QString csDbName;
    QString bsDbName;
    QString driver;
    QList<RecordedCategory> categories; // the requested ones, in the catalogue's order
    QString options; // the boxes below the categories, e.g. 导入前备份BS库：是，每表单独提交：否
};

class RunRecord final : public Operator
{
public:
    RunRecord(Operator &inner, RecordSubject subject, QStringList folders);
    ~RunRecord() override;

    // The run has ended thus: the categories that ran, then the outcome as the last line.
    void finish(const QString &outcome);
    // The file's path once it is made; empty before, and when none could be.
    QString path() const;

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
    void keep(const QString &text);
    QString ranLine() const;
    void open();
    void write(const QString &line);
    void giveUp(const QString &reason);
    QStringList header() const;

    Operator &inner_;
    const RecordSubject subject_;
    const QStringList folders_;
    // The category last answered yes; empty after a no.
    mutable std::optional<CategoryId> current_;
    QList<CategoryId> copied_; // the categories a copy of which started
    bool confirmed_ = false;
    bool failed_ = false; // the operator has been told; nothing more is written
    QStringList pending_; // the lines before the confirmation, time-stamped
    std::unique_ptr<RecordFile> file_;
};

} // namespace qkq
