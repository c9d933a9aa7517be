#pragma once

// The unique indexes of the tables a run touches (primary keys, UNIQUE constraints and unique
// indexes), and the collations of their text columns, as sys.indexes, sys.index_columns and
// sys.columns give them. Read with one query per database.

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

    const QList<KeyIndex> *of(const QString &table) const;
    const KeyIndex *primaryKey(const QString &table) const;
    QString collation(const QString &table, const QString &column) const; // empty when unknown
};

// The queries for the given dbo tables of the database the connection is open on.
QString keyIndexQuery(const QStringList &tables);
QString collationQuery(const QStringList &tables);

// Throw std::runtime_error on a row of another shape.
void addKeyIndexRows(TableKeys &keys, const QList<QStringList> &rows);
void addCollationRows(TableKeys &keys, const QList<QStringList> &rows);

} // namespace qkq
