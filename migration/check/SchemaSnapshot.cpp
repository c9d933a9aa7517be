#include "SchemaSnapshot.h"

#include "db/SqlQuoting.h"

#include <stdexcept>

namespace qkq {
namespace {

// Columns of the catalogue query, in its order.
enum QueryColumn {
    TableName,
    ColumnName,
    TypeName,
    MaxLength,
    IsNullable,
    IsIdentity,
    HasDefault,
    IsComputed,
    CanSelect,
    CanInsert,
    CanDelete,
    CanAlter,
    QueryColumnCount
};

std::optional<bool> right(const QString &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt() == 1;
}

template<class Columns> auto findColumn(Columns &columns, const QString &name)
{
    for (auto &column : columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    return decltype(&*columns.begin())(nullptr);
}

} // namespace

bool isTextType(const QString &typeName)
{
    return typeName == u"char" || typeName == u"varchar" || typeName == u"nchar"
        || typeName == u"nvarchar" || typeName == u"text" || typeName == u"ntext";
}

bool isUnicodeText(const QString &typeName)
{
    return typeName == u"nchar" || typeName == u"nvarchar" || typeName == u"ntext";
}

std::optional<int> integerTextLength(const QString &typeName)
{
    static const QHash<QString, int> lengths = {{QStringLiteral("bit"), 1},
                                                {QStringLiteral("tinyint"), 3},
                                                {QStringLiteral("smallint"), 6},
                                                {QStringLiteral("int"), 11},
                                                {QStringLiteral("bigint"), 20}};
    const auto found = lengths.constFind(typeName);
    return found == lengths.cend() ? std::nullopt : std::optional<int>(*found);
}

QString declaredType(const ColumnShape &column)
{
    if (!isTextType(column.typeName) || column.typeName == u"text" || column.typeName == u"ntext")
        return column.typeName;
    const QString length = column.maxLength < 0 ? QStringLiteral("max")
        : isUnicodeText(column.typeName)        ? QString::number(column.maxLength / 2)
                                                : QString::number(column.maxLength);
    return column.typeName + u'(' + length + u')';
}

const ColumnShape *TableShape::column(const QString &name) const
{
    return findColumn(columns, name);
}

ColumnShape *TableShape::column(const QString &name)
{
    return findColumn(columns, name);
}

const ColumnShape *TableShape::identityColumn() const
{
    for (const ColumnShape &c : columns)
        if (c.identity)
            return &c;
    return nullptr;
}

const TableShape *SchemaSnapshot::table(const QString &name) const
{
    const auto found = tables_.constFind(name.toLower());
    return found == tables_.cend() ? nullptr : &*found;
}

TableShape *SchemaSnapshot::table(const QString &name)
{
    const auto found = tables_.find(name.toLower());
    return found == tables_.end() ? nullptr : &*found;
}

void SchemaSnapshot::add(TableShape table)
{
    const QString key = table.name.toLower();
    tables_.insert(key, std::move(table));
}

QString catalogueQuery(const QStringList &tables)
{
    const QString names = db::unicodeLiterals(tables);
    const auto perms = [](const char *permission) {
        return QStringLiteral("HAS_PERMS_BY_NAME(N'dbo.' + QUOTENAME(t.name), N'OBJECT', N'%1')")
            .arg(QLatin1String(permission));
    };
    // The copies name their tables without a schema and read the source through dbo; dbo's id is
    // asked of the database rather than assumed. A column's type is its base type, since every rule
    // reasons about what the server stores and an alias type only names it; a CLR type has no
    // base row and keeps its own name.
    return QStringLiteral(
               "select t.name, c.name, coalesce(base.name, ty.name), c.max_length, c.is_nullable, c.is_identity, "
               "case when c.default_object_id <> 0 then 1 else 0 end, c.is_computed, "
               "%1, %2, %3, %4 "
               "from sys.tables t "
               "join sys.columns c on c.object_id = t.object_id "
               "join sys.types ty on ty.user_type_id = c.user_type_id "
               "left join sys.types base on base.user_type_id = c.system_type_id "
               "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (%5) "
               "order by t.name, c.column_id")
        .arg(perms("SELECT"), perms("INSERT"), perms("DELETE"), perms("ALTER"),
             names);
}

SchemaSnapshot snapshotFromRows(const QList<QStringList> &rows)
{
    SchemaSnapshot snapshot;
    QList<TableShape> tables;
    for (const QStringList &row : rows) {
        if (row.size() != QueryColumnCount)
            throw std::runtime_error("the catalogue query answered with an unexpected shape");
        if (tables.isEmpty() || tables.last().name != row.at(TableName)) {
            TableShape table;
            table.name = row.at(TableName);
            table.rights = {right(row.at(CanSelect)), right(row.at(CanInsert)),
                            right(row.at(CanDelete)), right(row.at(CanAlter))};
            tables << table;
        }
        tables.last().columns << ColumnShape {row.at(ColumnName),
                                              row.at(TypeName).toLower(),
                                              row.at(MaxLength).toInt(),
                                              row.at(IsNullable).toInt() == 1,
                                              row.at(IsIdentity).toInt() == 1,
                                              row.at(HasDefault).toInt() == 1,
                                              row.at(IsComputed).toInt() == 1};
    }
    for (TableShape &table : tables)
        snapshot.add(std::move(table));
    return snapshot;
}

} // namespace qkq
