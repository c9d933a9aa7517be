#pragma once

// The comparison's queries: the target table against the copy's select from the source, joined
// on the server. Matched on a key, one full outer join gives the rows only in the target, those
// only in the source and, per column, the matched rows whose values differ. Without a key each
// side becomes its distinct rows with their counts and the two are joined on every column. The
// summary query runs after every copy; the detail queries, for up to five keys or rows of each
// difference, only when the summary found one.

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

struct ComparedColumn
{
    QString name; // the target column
    QString target; // its value, see ComparedValue
    QString source;
    // The value's bytes and its length, with %1 standing for the value.
    QString bytesForm, lengthForm;
};

struct ComparisonSides
{
    QString targetFrom; // "dbo.[T]"
    QString sourceFrom; // "[CS].dbo.T where …", as the copy reads it
    QList<ComparedColumn> columns;
    // Indexes into columns of the key that matches rows; empty: compared as multisets.
    QList<int> key;
    // Indexes into columns shown for a row of a multiset difference.
    QList<int> shown;
    // The inner join on the one-column key met every row exactly once (see matchedQuery).
    bool eachRowMetOnce = false;
};

// One row: how many key values repeat in the target, and how many in the copy's rows. A join on a
// key that repeats costs the product of its repeats; each count costs a sort of one side.
QString repeatedKeysQuery(const ComparisonSides &sides);

// What the summary query's one row holds, in this order: rows only in the target, rows only in
// the source; then, keyed, the target's and the source's rows as the join met them and as each
// table holds them (they differ where a key value repeats: the rows were not matched one to
// one), and the matched rows that differ in each column.
QString summaryQuery(const ComparisonSides &sides);
enum SummaryField {
    OnlyInTargetRows,
    OnlyInSourceRows,
    TargetRowsJoined,
    SourceRowsJoined,
    TargetRows,
    SourceRows,
    FirstColumnDifference
};

// Keyed on one column: the copy's rows joined to the target's by an inner join, which a server
// answers by looking each key up in the target's index, with no outer join to build. Its row
// holds the joined rows, the target's distinct keys among them, the rows of each table, and the
// joined rows that differ in any column. Where the four counts are equal every row met exactly
// one row of the other table (no key value met twice, none left over), and no row is only on
// one side; where some differ, matchedColumnsQuery counts them per column, the summary's column
// counts. Otherwise the summary query decides.
QString matchedQuery(const ComparisonSides &sides);
enum MatchedField {
    MatchedRows,
    MatchedTargetKeys,
    MatchedTargetRows,
    MatchedSourceRows,
    MatchedDiffering
};
// The same join's rows that differ in each column, one count per column.
QString matchedColumnsQuery(const ComparisonSides &sides);

enum class Difference { OnlyInTarget, OnlyInSource, ColumnValue };

// Keyed: up to five keys of the rows with the difference (`column` for ColumnValue), one row
// each; a ColumnValue difference of rows each met once is found by the inner join. Multiset: up to
// five distinct rows whose counts differ, the shown columns and then the two counts.
QString keysQuery(const ComparisonSides &sides, Difference difference, int column = -1);
QString multisetRowsQuery(const ComparisonSides &sides);

} // namespace qkq
