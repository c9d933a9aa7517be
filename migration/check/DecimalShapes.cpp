#include "DecimalShapes.h"

#include "db/SqlQuoting.h"

#include <stdexcept>

namespace qkq {

bool isDecimalType(const QString &typeName)
{
    return typeName == u"decimal" || typeName == u"numeric";
}

DecimalShapes DecimalShapes::unread()
{
    DecimalShapes shapes;
    shapes.answered_ = false;
    return shapes;
}

std::optional<DecimalShape> DecimalShapes::of(const QString &table, const QString &column) const
{
    const auto found = shapes_.constFind(table.toLower());
    if (found == shapes_.cend())
        return std::nullopt;
    const auto shape = found->constFind(column.toLower());
    if (shape == found->cend())
        return std::nullopt;
    return *shape;
}

void DecimalShapes::add(const QString &table, const QString &column, DecimalShape shape)
{
    shapes_[table.toLower()].insert(column.toLower(), shape);
}

QString decimalShapeQuery(const QStringList &tables)
{
    // Joined on the base type as the catalogue query is, so that a column declared with an alias
    // of decimal is a decimal here too; no type id is assumed.
    return QStringLiteral("select t.name, c.name, c.precision, c.scale "
                          "from sys.tables t "
                          "join sys.columns c on c.object_id = t.object_id "
                          "join sys.types ty on ty.user_type_id = c.system_type_id "
                          "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (%1) "
                          "and ty.name in (N'decimal', N'numeric')")
        .arg(db::unicodeLiterals(tables));
}

DecimalShapes decimalShapesFromRows(const QList<QStringList> &rows)
{
    DecimalShapes shapes;
    for (const QStringList &row : rows) {
        bool precisionRead = false;
        bool scaleRead = false;
        const DecimalShape shape {row.value(2).toInt(&precisionRead),
                                  row.value(3).toInt(&scaleRead)};
        if (row.size() != 4 || !precisionRead || !scaleRead)
            throw std::runtime_error("the decimal column query answered with an unexpected shape");
        shapes.add(row.at(0), row.at(1), shape);
    }
    return shapes;
}

} // namespace qkq
