#pragma once

// What a job (a run, a check, a preview) needs of the person driving it. The window, the command
// line and the tests each implement it; no job touches a widget. Called on one thread only: the
// job's own, or, when a RunThread runs it, the thread the operator lives on.

#include "migration/catalogue/Category.h"
#include "migration/check/Review.h"

#include <QString>

namespace qkq {

enum class Field { SqlAddress, UserNo, Password, CsDbName, BsDbName };

// The boxes below the categories: how a run goes about its work.
enum class RunOption {
    BackupTarget, // 导入前备份BS库
    CommitEachTable, // 每表单独提交
    VerifyCopies, // 导入后逐行核对
};

class Operator
{
public:
    virtual ~Operator() = default;

    // The texts as they stand now. Read once, by whoever starts a job (see RunRequest); the job
    // itself never asks.
    virtual QString fieldText(Field field) const = 0;
    // Ticked now. Read once when a job starts, and then only before each category of the plan:
    // a category unticked during a run is skipped, which deletes nothing.
    virtual bool isTicked(CategoryId category) const = 0;
    // Ticked now. Read once, when a job starts (see RunRequest).
    virtual bool isOptionTicked(RunOption option) const = 0;

    // A finished step's status text, for the status line.
    virtual void setStatus(const QString &text) = 0;
    // What the job does now while no copy runs, e.g. connecting or checking; empty once it has
    // nothing more to do.
    virtual void setActivity(const QString &text) = 0;
    virtual void setStartEnabled(bool enabled) = 0;

    // A modal question on the review with OK and Cancel, Cancel the default. True only for OK.
    virtual bool confirm(const QString &caption, const Review &review) = 0;
    // A modal message with one OK button.
    virtual void showMessage(const QString &text) = 0;
    // The result of a check, for reading at leisure.
    virtual void showCheck(const QString &title, const Review &review) = 0;
    // The result of a preview (the SQL a run would send), for reading at leisure.
    virtual void showReport(const QString &title, const QString &text) = 0;

    // Steps finished out of the steps of the plan's categories; the total shrinks when a
    // category is unticked during the run.
    virtual void setProgress(int finished, int total) = 0;
    // A copy into the target table starts now; it may run for minutes on the server.
    virtual void copyStarted(const QString &targetTable) = 0;
    // One line of the run log: a finished copy, a row count check or the summary.
    virtual void appendLog(const QString &line) = 0;
};

} // namespace qkq
