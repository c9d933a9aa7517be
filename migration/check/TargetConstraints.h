#pragma once

// The enabled FOREIGN KEY and CHECK constraints of the target database that touch given tables:
// the keys of those tables and the keys into them, and their CHECK constraints, as
// sys.foreign_keys, sys.foreign_key_columns and sys.check_constraints give them. Read with one
// query each.

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

struct ForeignKey
{
    QString name;
    QString table; // the referencing table
    QStringList columns;
    QString referencedTable;
    QStringList referencedColumns; // in the order of `columns`
    // What deleting a referenced row does to the referencing ones, as sys.foreign_keys numbers
    // it: 0 NO ACTION (the DELETE fails), 1 CASCADE, 2 SET NULL, 3 SET DEFAULT.
    int deleteAction = 0;
};

struct CheckConstraint
{
    QString name;
    QString table;
    QString column; // the column of a column constraint; empty for a table's
    QString definition; // a condition over the table's columns, as the server stores it
};

struct TargetConstraints
{
    QList<ForeignKey> foreignKeys;
    QList<CheckConstraint> checks;
};

// The queries for the given dbo tables of the database the connection is open on.
QString foreignKeyQuery(const QStringList &tables);
QString checkConstraintQuery(const QStringList &tables);

// Throw std::runtime_error on a row of another shape.
void addForeignKeyRows(TargetConstraints &constraints, const QList<QStringList> &rows);
void addCheckRows(TargetConstraints &constraints, const QList<QStringList> &rows);

} // namespace qkq
