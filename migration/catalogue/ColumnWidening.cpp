#include "ColumnWidening.h"

#include "db/SqlQuoting.h"

namespace qkq {
namespace {

// Bytes per declared character of the text types a widening grows; 0 for any other type.
int bytesPerCharacter(const QString &typeName)
{
    if (typeName == u"varchar" || typeName == u"char")
        return 1;
    if (typeName == u"nvarchar" || typeName == u"nchar")
        return 2;
    return 0;
}

} // namespace

std::optional<int> widenedMaxLength(const ColumnWidening &widening, const QString &typeName,
                                    int maxLength)
{
    const int bytes = bytesPerCharacter(typeName.toLower()) * widening.characters;
    if (maxLength <= 0 || maxLength >= bytes) // (max) is -1
        return std::nullopt;
    return bytes;
}

QString wideningStatement(const ColumnWidening &widening)
{
    const QString alter = QStringLiteral("alter table dbo.%1 alter column %2 ")
                              .arg(db::bracketed(widening.table), db::bracketed(widening.column));
    // ALTER COLUMN without COLLATE gives the column the database's default collation, and
    // without NULL or NOT NULL makes it nullable: both are restated from the catalogue.
    return QStringLiteral(
               "declare @alter nvarchar(max)\r\n"
               "select @alter = %1 + TYPE_NAME(system_type_id) + N'(%2)'"
               " + case when collation_name is null then N'' else N' collate ' + collation_name end"
               " + case when is_nullable = 1 then N' null' else N' not null' end\r\n"
               "from sys.columns where object_id = object_id(%3) and name = %4"
               " and ((TYPE_NAME(system_type_id) in (N'varchar', N'char')"
               " and max_length between 1 and %5)"
               " or (TYPE_NAME(system_type_id) in (N'nvarchar', N'nchar')"
               " and max_length between 1 and %6))\r\n"
               "if @alter is not null exec (@alter)")
        .arg(db::unicodeLiteral(alter), QString::number(widening.characters),
             db::unicodeLiteral(QStringLiteral("dbo.") + db::bracketed(widening.table)),
             db::unicodeLiteral(widening.column), QString::number(widening.characters - 1),
             QString::number(2 * widening.characters - 1));
}

} // namespace qkq
