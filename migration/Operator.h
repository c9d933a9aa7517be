#pragma once

// What the migration run needs of the person driving it. The window, the headless mode and the
// tests each implement it; the run never touches a widget. Called on one thread only: the run's
// own, or, when a RunWorker runs it on a thread of its own, the thread the operator lives on.

#include "Category.h"

#include <QString>

namespace qkq {

enum class Field { SqlAddress, UserNo, Password, CsDbName, BsDbName };

class Operator
{
public:
    virtual ~Operator() = default;

    // Current texts and ticks: the run reads them as it goes, not once at the start.
    virtual QString fieldText(Field field) const = 0;
    virtual bool isTicked(CategoryId category) const = 0;

    virtual void setStatus(const QString &text) = 0;
    virtual void setStartEnabled(bool enabled) = 0;

    // A modal question with OK and Cancel, Cancel the default. True only for OK.
    virtual bool confirm(const QString &caption, const QString &text) = 0;
    // A modal message with one OK button.
    virtual void showMessage(const QString &text) = 0;

    // Lets the operator's pending input and repaints through between steps.
    virtual void processEvents() = 0;

    // Steps finished out of the steps of the ticked categories. The total follows the boxes as
    // the run reads them, so it can change while the run goes on.
    virtual void setProgress(int finished, int total) = 0;
    // A copy into the target table starts now; it may run for minutes on the server.
    virtual void copyStarted(const QString &targetTable) = 0;
    // One line of the run log: a finished copy, a row count check or the summary.
    virtual void appendLog(const QString &line) = 0;
};

} // namespace qkq
