#pragma once

// The rows one copy would write, as a derived table the data checks query on the target
// connection: the copy's own select items under the target columns' names, read from the source
// by its three-part name with the copy's filter, beside the source table's primary key. Nothing
// of it comes to the client but counts and at most five keys per finding.

#include "Finding.h"
#include "KeyIndexes.h"
#include "SchemaSnapshot.h"
#include "migration/catalogue/Category.h"

namespace qkq {

class DatabaseLink;

struct CopyRows
{
    const CopySpec &spec;
    QString sourceDatabase;
    QString targetDatabase;
    QString category; // the check box caption
    const TableShape &source;
    const TableShape &target; // as the copy meets it: after the schema batches' widenings
    QStringList sourceKey; // the source table's primary key columns; empty when it has none
    const TableKeys &sourceKeys; // the source tables' unique indexes and text collations
    const TableKeys &targetKeys;

    // "(select … ) as copy_rows"
    QString table() const;
    const ColumnFeed *feed(const QString &targetColumn) const; // case-insensitive
    // The source column a feed copies as it is; null for a constant or an expression.
    const ColumnShape *sourceColumn(const ColumnFeed &feed) const;
    // The target column's collation; empty when the check does not know it.
    QString collation(const QString &targetColumn) const;
    // Whether the rules that need the target column's collation in SQL cannot run.
    bool collationUnusable(const QString &targetColumn) const;
};

// The select item is ROW_NUMBER() over all of the copy's rows, without PARTITION BY: no NULL and
// no number twice.
bool numbersEveryRow(const ColumnFeed &feed);

// A condition over the copy's rows that some rows meet, with how many and the first five keys.
struct Offence
{
    qint64 rows = 0;
    QString keys; // "主键 AutoID = 3, 7" or "值 = x, y"
};

// Up to five keys of the rows meeting the condition: the source's primary key, or without one the
// values of `column`; where the server cannot list them, what it said instead, so that the rows
// found are still reported.
QString offendingKeys(DatabaseLink &conBS, const CopyRows &rows, const QString &condition,
                      const QString &column);

// "目标数据库 Y 的表 T 的列 C：" and the rest, as an error of the copy's category.
Finding dataError(const CopyRows &rows, const QString &column, const QString &text);
// The same as a warning: a rule the check could not run on the copy's data.
Finding dataWarning(const CopyRows &rows, const QString &column, const QString &text);

} // namespace qkq
