#pragma once

// What the operator decides on or reads after a check: the confirmation before a run and the
// check's report. The window lays it out as sentences, a table of the target tables and a list
// of the findings; the command line and the run record print reviewText(), which is the same for
// both and does not depend on the window.

#include "Finding.h"
#include "RowCounts.h"

#include <QStringList>

namespace qkq {

struct Review
{
    // Where the findings stand: right under the lead, which is their verdict (the check's
    // report), or last under their own heading (the confirmation's warnings).
    enum class FindingsPlace { UnderLead, Last };

    QString lead; // always first: the run's direction, or the check's verdict
    QList<TableRowCount> counts; // the target tables; none, no table
    QStringList notes; // paragraphs after the table: the backup, how the run commits
    QList<Finding> findings;
    FindingsPlace findingsPlace = FindingsPlace::Last;
    QString findingsHeading; // the line above the findings where they come last
};

// The whole review as one text: the lead, the table as lines (rowCountText), the notes and the
// findings (findingLines), in paragraphs.
QString reviewText(const Review &review);

} // namespace qkq
