#include "WideningStatement.h"

#include "db/SqlQuoting.h"

namespace qkq {

QString wideningStatement(const ColumnWidening &widening)
{
    const QString alter = QStringLiteral("alter table dbo.%1 alter column %2 ")
                              .arg(db::bracketed(widening.table), db::bracketed(widening.column));
    // ALTER COLUMN without NULL or NOT NULL makes the column nullable, so that is restated from
    // the catalogue. Without COLLATE the column takes the database's default collation: the
    // column's own is restated only where it differs, since some engines refuse COLLATE in ALTER
    // COLUMN altogether. TYPE_NAME(system_type_id) is the base type of an alias type.
    return QStringLiteral(
               "declare @alter nvarchar(max)\r\n"
               "select @alter = %1 + TYPE_NAME(system_type_id) + N'(%2)'"
               " + case when collation_name is null or collation_name = (select collation_name"
               " from sys.databases where database_id = DB_ID())"
               " then N'' else N' collate ' + collation_name end"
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
