#pragma once

// One condition a row of a copy must not meet, on one target column: the data checks count the
// rows meeting each of a copy's rules in one query, and name the first keys of those that do.

#include "Finding.h"

#include <QList>
#include <QString>

namespace qkq {

struct RowRule
{
    QString column; // the target column
    QString condition; // over the copy's rows (see CopyRows), naming target columns
    QString problem; // what the rows meeting it do, after "N 行"
    Severity severity = Severity::Error; // a warning where the rows are changed, not refused
};

// The rules of one kind for a copy, and a warning for each column none of them could cover.
struct RowRules
{
    QList<RowRule> rules;
    QList<Finding> notChecked;
};

} // namespace qkq
