#pragma once

// The unique indexes of the tables a run touches (primary keys, UNIQUE constraints and unique
// indexes), and the collations of their text columns, as sys.indexes, sys.index_columns and
// sys.columns give them. Read with one query each per database. A collation name goes into the
// check's SQL only when it is letters, digits and underscores; any other is unusable, and so are
// all of a database whose collations could not be read.

#include "migration/plan/CollationName.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

struct KeyIndex
{
    QString name;
    bool primaryKey = false;
    bool ignoreDupKey = false; // duplicates are dropped with a notice instead of failing
    QString filter; // the WHERE of a filtered index, over the table's columns; empty for none
    QStringList columns; // key columns in key order, included columns left out
};

// Per table, keyed by the lower-cased table name.
struct TableKeys
{
    QHash<QString, QList<KeyIndex>> indexes;
    QHash<QString, QHash<QString, QString>> collations; // table → lower-cased column → collation
    struct UnusableCollation
    {
        QString table;
        QString column;
        QString name; // as read, not fit to go into SQL
    };
    QList<UnusableCollation> unusableCollations;
    bool collationsRead = true; // false when the server could not list them

    const QList<KeyIndex> *of(const QString &table) const;
    const KeyIndex *primaryKey(const QString &table) const;
    QString collation(const QString &table, const QString &column) const; // empty when unknown
    // Whether the rules that put the column's collation into SQL cannot run: the collations were
    // not read, or the column's name is unusable.
    bool collationUnusable(const QString &table, const QString &column) const;
};

// Whether sys.indexes has filter_definition: filtered indexes came with SQL Server 2008 (10).
enum class IndexFilters { Read, Absent };
IndexFilters indexFiltersOf(int serverMajorVersion);

// The queries for the given dbo tables of the database the connection is open on.
QString keyIndexQuery(const QStringList &tables, IndexFilters filters);
QString collationQuery(const QStringList &tables);

// Throw std::runtime_error on a row of another shape.
void addKeyIndexRows(TableKeys &keys, const QList<QStringList> &rows);
void addCollationRows(TableKeys &keys, const QList<QStringList> &rows);

} // namespace qkq
