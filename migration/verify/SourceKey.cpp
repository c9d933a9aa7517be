#include "SourceKey.h"

#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {

QString sourceObjectId(const QString &sourceDatabase, const QString &table)
{
    return QStringLiteral("OBJECT_ID(%1)").arg(db::unicodeLiteral(
        db::bracketed(sourceDatabase) + QStringLiteral(".dbo.") + db::bracketed(table)));
}

QStringList readSourcePrimaryKey(DatabaseLink &target, const QString &sourceDatabase,
                                 const QString &table)
{
    const QList<QStringList> rows = target.queryRows(
        QStringLiteral("select c.name from %1.sys.indexes i "
                       "join %1.sys.index_columns ic on ic.object_id = i.object_id "
                       "and ic.index_id = i.index_id "
                       "join %1.sys.columns c on c.object_id = ic.object_id "
                       "and c.column_id = ic.column_id "
                       "where i.object_id = %2 and i.is_primary_key = 1 "
                       "order by ic.key_ordinal")
            .arg(db::bracketed(sourceDatabase), sourceObjectId(sourceDatabase, table)));
    QStringList key;
    for (const QStringList &row : rows)
        key << row.value(0);
    return key;
}

} // namespace qkq
