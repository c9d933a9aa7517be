#include "TargetShape.h"

#include "SourceKey.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <stdexcept>

namespace qkq {
namespace {

enum ColumnField {
    Name,
    TypeName,
    MaxLength,
    Precision,
    Scale,
    Collation,
    IsIdentity,
    IsNullable,
    IsAnsiPadded,
    FieldCount
};

QString tableCondition(const QString &table)
{
    return QStringLiteral("t.schema_id = SCHEMA_ID(N'dbo') and t.name = %1")
        .arg(db::unicodeLiteral(table));
}

QStringList firstColumn(const QList<QStringList> &rows)
{
    QStringList values;
    for (const QStringList &row : rows) {
        if (row.isEmpty())
            throw std::runtime_error("the catalogue answered with an unexpected shape");
        values << row.first();
    }
    return values;
}

// The system type, not the column's own: an alias type converts as its base type.
// `catalogue` is the views' prefix ("sys." or "[CS].sys.").
QString columnsQuery(const QString &catalogue, const QString &condition)
{
    return QStringLiteral("select c.name, ty.name, c.max_length, c.precision, c.scale, "
                          "c.collation_name, c.is_identity, c.is_nullable, c.is_ansi_padded "
                          "from %1columns c join %1types ty on ty.user_type_id = c.system_type_id "
                          "where %2 order by c.column_id")
        .arg(catalogue, condition);
}

QList<TargetColumn> columnsFrom(const QList<QStringList> &rows)
{
    QList<TargetColumn> columns;
    for (const QStringList &row : rows) {
        if (row.size() != FieldCount)
            throw std::runtime_error("the catalogue answered with an unexpected shape");
        columns << TargetColumn {row.at(Name),
                                 row.at(TypeName).toLower(),
                                 row.at(MaxLength).toInt(),
                                 row.at(Precision).toInt(),
                                 row.at(Scale).toInt(),
                                 row.at(Collation),
                                 row.at(IsIdentity).toInt() == 1,
                                 row.at(IsNullable).toInt() == 1,
                                 row.at(IsAnsiPadded).toInt() == 0};
    }
    return columns;
}

} // namespace

const TargetColumn *TargetShape::column(const QString &name) const
{
    for (const TargetColumn &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const TargetColumn *TargetShape::identityColumn() const
{
    for (const TargetColumn &c : columns)
        if (c.identity)
            return &c;
    return nullptr;
}

TargetShape readTargetShape(DatabaseLink &target, const QString &table)
{
    const QString where = tableCondition(table);
    TargetShape shape;
    shape.columns = columnsFrom(target.queryRows(columnsQuery(
        QStringLiteral("sys."),
        QStringLiteral("c.object_id in (select t.object_id from sys.tables t where %1)")
            .arg(where))));
    if (shape.columns.isEmpty())
        return shape;

    shape.primaryKey = firstColumn(
        target.queryRows(QStringLiteral("select c.name from sys.tables t "
                                        "join sys.indexes i on i.object_id = t.object_id "
                                        "join sys.index_columns ic on ic.object_id = i.object_id "
                                        "and ic.index_id = i.index_id "
                                        "join sys.columns c on c.object_id = ic.object_id "
                                        "and c.column_id = ic.column_id "
                                        "where %1 and i.is_primary_key = 1 order by ic.key_ordinal")
                             .arg(where)));
    shape.enabledTriggers = firstColumn(
        target.queryRows(QStringLiteral("select tr.name from sys.tables t "
                                        "join sys.triggers tr on tr.parent_id = t.object_id "
                                        "where %1 and tr.is_disabled = 0 order by tr.name")
                             .arg(where)));
    return shape;
}

QList<TargetColumn> readSourceColumns(DatabaseLink &target, const QString &sourceDatabase,
                                      const QString &table)
{
    return columnsFrom(target.queryRows(
        columnsQuery(db::bracketed(sourceDatabase) + QStringLiteral(".sys."),
                     QStringLiteral("c.object_id = %1").arg(sourceObjectId(sourceDatabase, table)))));
}

} // namespace qkq
