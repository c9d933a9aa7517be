#pragma once

// One problem the check before a run found. An error means the run would fail part-way; a
// warning means it might, depending on the data.

#include <QList>
#include <QString>

namespace qkq {

enum class Severity { Error, Warning };

// What kind of problem. A table or column that the batches name and a database lacks, and an
// identity column where a copy's shape expects none or the reverse, are what the other database's
// tables look like, so only they can come from names typed the wrong way round; a NOT NULL column
// no copy fills is what a newer target looks like, and a right or a failed read is neither.
enum class FindingKind { Other, Missing, IdentityShape };

struct Finding
{
    Severity severity = Severity::Error;
    QString category; // the check box caption, e.g. 人事资料; empty for the whole run
    QString database;
    QString table;
    QString column; // empty when the finding is about a whole table or database
    QString text; // plain Chinese naming the database, table and column
    // A warning from the declared types alone, which the data checks replace where they could
    // read the rows the copy writes.
    bool dataMayTell = false;
    FindingKind kind = FindingKind::Other;

    bool operator==(const Finding &) const = default;
};

bool hasErrors(const QList<Finding> &findings);
bool hasWarnings(const QList<Finding> &findings);

// The findings in the order they are shown: the errors, then the warnings, each as found.
QList<Finding> errorsFirst(const QList<Finding> &findings);

// What the finding says, after the category it concerns: "[人事资料] 目标数据库 …".
QString findingText(const Finding &finding);

// One line per finding, errors first: "错误 [人事资料] 目标数据库 …".
QString findingLines(const QList<Finding> &findings);

} // namespace qkq
