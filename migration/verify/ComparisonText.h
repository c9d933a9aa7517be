#pragma once

// What the operator reads of a comparison: one line for the copy's log when it agreed, the error
// when it did not, and why it could not be made.

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

// One kind of difference, e.g. "列 FstName 的值不同", with its row count and up to five keys
// or rows (already written out).
struct FoundDifference
{
    QString what;
    qint64 rows = 0;
    QStringList examples;
};

QString agreementText();

struct DifferenceReport
{
    QString targetTable;
    QString sourceDatabase;
    QString sourceTable;
    QString exampleCaption; // "主键 DeptId" or "整行比对，前几列 CardNo, CardID"
    QList<FoundDifference> differences;
    QStringList enabledTriggers;
};
QString differenceText(const DifferenceReport &report);

QString onlyInTargetText();
QString onlyInSourceText();
QString columnDiffersText(const QString &column);
QString numberingText(const QString &column);
// Values the insert changed in a column the check did not foresee: rounded, or characters the
// column's code page lacks.
QString changedByTypeText(const QString &column);
QString changedByCodePageText(const QString &column);
// The same foreseen, a line of its own: "Park_MonthTariff.Charge：3 行按目标类型舍入".
QString roundedLine(const QString &table, const QString &column, qint64 rows);
QString codePageLine(const QString &table, const QString &column, qint64 rows);
QString keyCaption(const QStringList &keyColumns);
QString wholeRowCaption(const QStringList &shownColumns);
// A multiset row's example: its shown values and the two counts.
QString multisetExample(const QStringList &values, const QString &targetCount,
                        const QString &sourceCount);

// The comparison could not be made: `reason` says what, with the server's text where it spoke.
QString impossibleText(const QString &targetTable, const QString &reason);
QString catalogueUnreadableReason(const QString &serverText);
QString queryFailedReason(const QString &serverText);
QString typeNotComparableReason(const QString &column, const QString &type);
QString collationUnusableReason(const QString &column, const QString &collation);
QString columnMissingReason(const QString &column);
QString tableMissingReason();

} // namespace qkq
