#pragma once

// What the comparison needs to know of a copy's target table, read from the catalogue views
// SQL Server 2005 has (sys.tables, sys.columns, sys.types, sys.indexes, sys.index_columns,
// sys.triggers), with three read-only queries on the target connection.

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

class DatabaseLink;

struct TargetColumn
{
    QString name;
    QString typeName; // the system type's name, lower case: an alias type reads as its base
    int maxLength = 0; // bytes, as sys.columns counts them; -1 for (max)
    int precision = 0;
    int scale = 0;
    QString collation; // empty for a column that is not text
    bool identity = false;
    bool nullable = true;
    // Created under SET ANSI_PADDING OFF, by the catalogue's word: such a column may store a
    // value with its trailing blanks or zeros trimmed.
    bool ansiPaddingOff = false;
};

struct TargetShape
{
    QList<TargetColumn> columns;
    QStringList primaryKey; // in key order; empty for none
    QStringList enabledTriggers;

    const TargetColumn *column(const QString &name) const; // case-insensitive, as the server's
    const TargetColumn *identityColumn() const;
};

// No columns when the catalogue does not list the table. Throws what the link throws when a view
// or column cannot be read, and std::runtime_error for a row of another shape.
TargetShape readTargetShape(DatabaseLink &target, const QString &table);

// The columns of a table of the source database, read the same way on the target connection.
QList<TargetColumn> readSourceColumns(DatabaseLink &target, const QString &sourceDatabase,
                                      const QString &table);

} // namespace qkq
