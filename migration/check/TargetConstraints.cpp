#include "TargetConstraints.h"

#include "db/SqlQuoting.h"

#include "KeyIndexes.h"

#include <stdexcept>

namespace qkq {
namespace {

enum KeyColumn {
    KeyName,
    KeyTable,
    ReferencedTable,
    KeyId,
    ColumnName,
    ReferencedColumnName,
    DeleteAction,
    KeyColumnCount
};

} // namespace

QString foreignKeyQuery(const QStringList &tables)
{
    const QString names = db::unicodeLiterals(tables);
    return QStringLiteral("select fk.name, p.name, r.name, fk.object_id, pc.name, rc.name, "
                          "fk.delete_referential_action "
                          "from sys.foreign_keys fk "
                          "join sys.tables p on p.object_id = fk.parent_object_id "
                          "join sys.tables r on r.object_id = fk.referenced_object_id "
                          "join sys.foreign_key_columns fkc "
                          "on fkc.constraint_object_id = fk.object_id "
                          "join sys.columns pc on pc.object_id = fkc.parent_object_id "
                          "and pc.column_id = fkc.parent_column_id "
                          "join sys.columns rc on rc.object_id = fkc.referenced_object_id "
                          "and rc.column_id = fkc.referenced_column_id "
                          "where fk.is_disabled = 0 and p.schema_id = SCHEMA_ID(N'dbo') "
                          "and r.schema_id = SCHEMA_ID(N'dbo') "
                          "and (p.name in (%1) or r.name in (%1)) "
                          "order by fk.object_id, fkc.constraint_column_id")
        .arg(names);
}

QString checkConstraintQuery(const QStringList &tables)
{
    return QStringLiteral("select t.name, c.name, col.name, c.definition "
                          "from sys.check_constraints c "
                          "join sys.tables t on t.object_id = c.parent_object_id "
                          "left join sys.columns col on col.object_id = c.parent_object_id "
                          "and col.column_id = c.parent_column_id "
                          "where c.is_disabled = 0 and t.schema_id = SCHEMA_ID(N'dbo') "
                          "and t.name in (%1) order by t.name, c.name")
        .arg(db::unicodeLiterals(tables));
}

void addForeignKeyRows(TargetConstraints &constraints, const QList<QStringList> &rows)
{
    QString lastKey;
    for (const QStringList &row : rows) {
        if (row.size() != KeyColumnCount)
            throw std::runtime_error("the foreign key query answered with an unexpected shape");
        if (row.at(KeyId) != lastKey) {
            lastKey = row.at(KeyId);
            constraints.foreignKeys << ForeignKey {row.at(KeyName),
                                                   row.at(KeyTable),
                                                   {},
                                                   row.at(ReferencedTable),
                                                   {},
                                                   row.at(DeleteAction).toInt()};
        }
        constraints.foreignKeys.last().columns << row.at(ColumnName);
        constraints.foreignKeys.last().referencedColumns << row.at(ReferencedColumnName);
    }
}

void addCheckRows(TargetConstraints &constraints, const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        if (row.size() != 4)
            throw std::runtime_error(
                "the check constraint query answered with an unexpected shape");
        constraints.checks << CheckConstraint {row.at(1), row.at(0), row.at(2), row.at(3)};
    }
}

} // namespace qkq
