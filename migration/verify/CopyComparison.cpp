#include "CopyComparison.h"

#include "ComparedValue.h"
#include "ComparisonQuery.h"
#include "ComparisonText.h"
#include "CopiedColumn.h"
#include "InsertChanges.h"
#include "RowNumbering.h"
#include "SourceKey.h"
#include "TargetShape.h"
#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"
#include "migration/plan/CopyBatch.h"
#include "migration/plan/RunPlan.h"

#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace qkq {
namespace {

// How many columns describe a row of a table compared without a key.
constexpr int shownColumnCount = 3;

// Thrown while the comparison is assembled: it cannot be made, for the reason given.
class NotComparable : public std::runtime_error
{
public:
    explicit NotComparable(const QString &reason)
        : std::runtime_error(reason.toStdString()), reason_(reason)
    { }
    const QString &reason() const { return reason_; }

private:
    QString reason_;
};

// The copy's filter as a condition: the same text without its WHERE.
QString rowCondition(const QString &filter)
{
    static const QRegularExpression where(QStringLiteral(R"(^\s*where\s+(.+)$)"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = where.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

ComparedColumn comparedColumn(const TargetShape &shape, const ColumnFeed &feed,
                              const QString &condition)
{
    const TargetColumn *column = shape.column(feed.target);
    if (!column)
        throw NotComparable(columnMissingReason(feed.target));
    if (!comparedType(*column))
        throw NotComparable(typeNotComparableReason(column->name, column->typeName));
    if (!hasUsableCollation(*column))
        throw NotComparable(collationUnusableReason(column->name, column->collation));
    const ComparedValue value = comparedValue(
        *column, feed.select.isEmpty() ? db::bracketed(feed.target) : feed.select, condition);
    const QString placeholder = QStringLiteral("%1");
    return {column->name, value.target, value.source, bytesOf(placeholder, *column),
            lengthOf(placeholder)};
}

int indexOf(const QList<ComparedColumn> &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The indexes of `names` among the compared columns; empty unless every one is there.
QList<int> keyIndexes(const QList<ComparedColumn> &columns, const QStringList &names)
{
    QList<int> key;
    for (const QString &name : names) {
        const int i = indexOf(columns, name);
        if (i < 0)
            return {};
        key << i;
    }
    return key;
}

// The source's primary key as the target columns the copy writes it into, all of it unchanged;
// empty otherwise. A catalogue the target's engine will not read only leaves the rows to be
// compared as multisets; but a failure that ended the run's transaction (a deadlock victim,
// under XACT_ABORT any run-time error) is the run's failure, and is thrown.
QList<int> copiedSourceKey(DatabaseLink &target, const CopySpec &spec,
                           const QString &sourceDatabase, const QList<ComparedColumn> &columns)
{
    QStringList sourceKey;
    try {
        sourceKey = readSourcePrimaryKey(target, sourceDatabase, spec.sourceTable);
    } catch (const std::exception &) {
        if (target.queryRows(QStringLiteral("SELECT @@TRANCOUNT")).value(0).value(0).toInt() == 0)
            throw;
        return {};
    }
    QStringList names;
    for (const QString &column : sourceKey) {
        const QString copiedInto = columnCopiedFrom(spec, column);
        if (copiedInto.isEmpty())
            return {};
        names << copiedInto;
    }
    return keyIndexes(columns, names);
}

// The key rows are matched on, if they have one: the copy's order key for a numbered copy, else
// the primary key, else the identity column, each only when the copy writes all of it; else the
// source's primary key where the copy carries it over.
QList<int> matchingKey(DatabaseLink &target, const CopySpec &spec, const QString &sourceDatabase,
                       const ComparisonSides &sides, const TargetShape &shape,
                       const std::optional<RowNumbering> &numbering)
{
    if (numbering)
        return keyIndexes(sides.columns, {numbering->orderKeyColumn});
    if (const QList<int> key = keyIndexes(sides.columns, shape.primaryKey); !key.isEmpty())
        return key;
    if (const TargetColumn *identity = shape.identityColumn())
        if (const QList<int> key = keyIndexes(sides.columns, {identity->name}); !key.isEmpty())
            return key;
    return copiedSourceKey(target, spec, sourceDatabase, sides.columns);
}

QList<int> shownColumns(const QList<ComparedColumn> &columns, const TargetShape &shape)
{
    QList<int> shown;
    for (int i = 0; i < columns.size() && shown.size() < shownColumnCount; ++i) {
        const TargetColumn *c = shape.column(columns.at(i).name);
        const bool readable = c->maxLength >= 0
            && !QStringList {QStringLiteral("text"), QStringLiteral("ntext"),
                             QStringLiteral("image"), QStringLiteral("binary"),
                             QStringLiteral("varbinary")}
                    .contains(c->typeName);
        if (readable)
            shown << i;
    }
    return shown;
}

QString written(const QString &value)
{
    return value.isNull() ? QStringLiteral("NULL") : value;
}

QString keyExample(const QStringList &row)
{
    QStringList values;
    for (const QString &v : row)
        values << written(v);
    return values.size() == 1 ? values.first() : u'(' + values.join(QStringLiteral(", ")) + u')';
}

QStringList keyExamples(DatabaseLink &target, const ComparisonSides &sides, Difference difference,
                        int column = -1)
{
    QStringList examples;
    for (const QStringList &row : target.queryRows(keysQuery(sides, difference, column)))
        examples << keyExample(row);
    return examples;
}

qint64 countAt(const QStringList &row, int i)
{
    return i < row.size() ? row.at(i).toLongLong() : 0;
}

// Whether a key value repeats on either side, learnt before any join on it: such a key matches
// nothing one to one, and joining on it would cost the product of its repeats.
bool keyRepeats(DatabaseLink &target, const ComparisonSides &sides)
{
    const QStringList counts = target.queryRows(repeatedKeysQuery(sides)).value(0);
    return counts.size() != 2 || countAt(counts, 0) > 0 || countAt(counts, 1) > 0;
}

// A key value that repeats on either side makes a row meet more than one: such a key matches
// nothing one to one, and the rows are compared as multisets instead.
bool matchedOneToOne(const QStringList &summary)
{
    return countAt(summary, TargetRowsJoined) == countAt(summary, TargetRows)
        && countAt(summary, SourceRowsJoined) == countAt(summary, SourceRows);
}

// The summary of a copy whose every row met exactly one row of the target on a one-column key,
// from the inner join alone; nullopt where some row did not, for the summary query to tell.
std::optional<QStringList> summaryOfMatchedRows(DatabaseLink &target, const ComparisonSides &sides)
{
    if (sides.key.size() != 1)
        return std::nullopt;
    const QStringList matched = target.queryRows(matchedQuery(sides)).value(0);
    const qint64 joined = countAt(matched, MatchedRows);
    if (countAt(matched, MatchedTargetKeys) != joined
        || countAt(matched, MatchedTargetRows) != joined
        || countAt(matched, MatchedSourceRows) != joined)
        return std::nullopt;
    const QString rows = QString::number(joined);
    QStringList summary {QStringLiteral("0"), QStringLiteral("0"), rows, rows, rows, rows};
    const QStringList perColumn = countAt(matched, MatchedDiffering) > 0
        ? target.queryRows(matchedColumnsQuery(sides)).value(0)
        : QStringList();
    for (int i = 0; i < sides.columns.size(); ++i)
        summary << QString::number(countAt(perColumn, i));
    return summary;
}

QList<FoundDifference> keyedDifferences(DatabaseLink &target, const ComparisonSides &sides,
                                        const QStringList &summary)
{
    QList<FoundDifference> found;
    if (const qint64 n = countAt(summary, OnlyInTargetRows))
        found << FoundDifference {onlyInTargetText(), n,
                                  keyExamples(target, sides, Difference::OnlyInTarget)};
    if (const qint64 n = countAt(summary, OnlyInSourceRows))
        found << FoundDifference {onlyInSourceText(), n,
                                  keyExamples(target, sides, Difference::OnlyInSource)};
    for (int i = 0; i < sides.columns.size(); ++i)
        if (const qint64 n = countAt(summary, FirstColumnDifference + i))
            found << FoundDifference {columnDiffersText(sides.columns.at(i).name), n,
                                      keyExamples(target, sides, Difference::ColumnValue, i)};
    return found;
}

QList<FoundDifference> multisetDifferences(DatabaseLink &target, const ComparisonSides &sides,
                                           const QStringList &summary)
{
    FoundDifference extra {onlyInTargetText(), countAt(summary, OnlyInTargetRows), {}};
    FoundDifference lacking {onlyInSourceText(), countAt(summary, OnlyInSourceRows), {}};
    if (extra.rows == 0 && lacking.rows == 0)
        return {};
    // Each row: the shown values, then the target's and the source's counts.
    for (const QStringList &row : target.queryRows(multisetRowsQuery(sides))) {
        QStringList values;
        for (int i = 0; i < row.size() - 2; ++i)
            values << written(row.at(i));
        const QString targetCount = row.at(row.size() - 2);
        const QString sourceCount = row.at(row.size() - 1);
        const QString example = multisetExample(values, targetCount, sourceCount);
        (targetCount.toLongLong() > sourceCount.toLongLong() ? extra : lacking).examples << example;
    }
    QList<FoundDifference> found;
    for (const FoundDifference &d : {extra, lacking})
        if (d.rows > 0)
            found << d;
    return found;
}

CopyComparison compareAssembled(DatabaseLink &target, const CopySpec &spec,
                                const QString &sourceDatabase, const TargetShape &shape,
                                const QStringList &foreseenChanges)
{
    const std::optional<RowNumbering> numbering = rowNumberingOf(spec);
    const QString condition = rowCondition(spec.filter);
    ComparisonSides sides;
    sides.targetFrom = QStringLiteral("dbo.") + db::bracketed(spec.targetTable);
    sides.sourceFrom = sourceReference(sourceDatabase, spec.sourceTable)
        + (spec.filter.isEmpty() ? QString() : u' ' + spec.filter);
    for (const ColumnFeed &feed : spec.columns)
        if (!numbering || feed.target != numbering->numberedColumn)
            sides.columns << comparedColumn(shape, feed, condition);
    if (sides.columns.isEmpty())
        throw NotComparable(columnMissingReason(spec.targetTable));

    sides.key = matchingKey(target, spec, sourceDatabase, sides, shape, numbering);
    if (!sides.key.isEmpty() && keyRepeats(target, sides))
        sides.key.clear();
    const std::optional<QStringList> matched = summaryOfMatchedRows(target, sides);
    sides.eachRowMetOnce = matched.has_value();
    QStringList summary = matched ? *matched : target.queryRows(summaryQuery(sides)).value(0);
    if (!sides.key.isEmpty() && !matchedOneToOne(summary)) {
        sides.key.clear();
        summary = target.queryRows(summaryQuery(sides)).value(0);
    }

    DifferenceReport report {spec.targetTable,     sourceDatabase, spec.sourceTable, {}, {},
                             shape.enabledTriggers};
    if (sides.key.isEmpty()) {
        sides.shown = shownColumns(sides.columns, shape);
        QStringList shownNames;
        for (int i : sides.shown)
            shownNames << sides.columns.at(i).name;
        report.exampleCaption = wholeRowCaption(shownNames);
        report.differences = multisetDifferences(target, sides, summary);
    } else {
        QStringList keyNames;
        for (int i : sides.key)
            keyNames << sides.columns.at(i).name;
        report.exampleCaption = keyCaption(keyNames);
        report.differences = keyedDifferences(target, sides, summary);
    }
    if (numbering) {
        const QStringList row
            = target.queryRows(numberingQuery(spec.targetTable, numbering->numberedColumn))
                  .value(0);
        if (!numbersRunFromOne(row))
            report.differences << FoundDifference {
                numberingText(numbering->numberedColumn), countAt(row, 0), {}};
    }
    QStringList notes;
    for (const ChangedColumn &changed :
         valuesChangedByInsert(target, spec, sourceDatabase, shape, sides.sourceFrom, condition)) {
        if (foreseenChanges.contains(changed.column, Qt::CaseInsensitive))
            notes << (changed.codePage ? codePageLine : roundedLine)(spec.targetTable,
                                                                     changed.column, changed.rows);
        else
            report.differences << FoundDifference {
                (changed.codePage ? changedByCodePageText : changedByTypeText)(changed.column),
                changed.rows,
                {}};
    }
    if (report.differences.isEmpty())
        return {CopyComparison::Outcome::Agreed, agreementText(), notes};
    return {CopyComparison::Outcome::Differs, differenceText(report), {}};
}

} // namespace

CopyComparison compareCopy(DatabaseLink &target, const PlannedBatch &batch,
                           const QString &sourceDatabase)
{
    const CopySpec &spec = *batch.spec;
    const auto impossible = [&](const QString &reason) {
        return CopyComparison {CopyComparison::Outcome::Impossible,
                               impossibleText(spec.targetTable, reason), {}};
    };
    TargetShape shape;
    try {
        shape = readTargetShape(target, spec.targetTable);
    } catch (const std::exception &error) {
        return impossible(catalogueUnreadableReason(db::failureText(error)));
    }
    if (shape.columns.isEmpty())
        return impossible(tableMissingReason());
    try {
        return compareAssembled(target, spec, sourceDatabase, shape, batch.foreseenChanges);
    } catch (const NotComparable &error) {
        return impossible(error.reason());
    } catch (const std::exception &error) {
        return impossible(queryFailedReason(db::failureText(error)));
    }
}

} // namespace qkq
