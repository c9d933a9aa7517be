#include "QueryKind.h"

#include <QString>

namespace bench {

QueryKind queryKind(const std::u16string &batch, bool &changing)
{
    const QString text = QString::fromStdU16String(batch).trimmed().toLower();
    if (!changing && !text.startsWith(QStringLiteral("select")))
        changing = text.startsWith(QStringLiteral("begin tran"))
            || text.startsWith(QStringLiteral("delete")) || text.startsWith(QStringLiteral("set"))
            || text.startsWith(QStringLiteral("declare"));
    if (changing)
        return QueryKind::Change;
    for (const char *view :
         {"sys.allocation_units", "sys.database_files", "sys.dm_exec_sessions", "sys.sysprocesses",
          "sys.dm_os_volume_stats", "recovery_model_desc", "select db_id("})
        if (text.contains(QLatin1String(view)))
            return QueryKind::Site;
    if (text.contains(QStringLiteral("sys.partitions")))
        return QueryKind::RowCounts;
    if (text.contains(QStringLiteral(" as duplicates")))
        return QueryKind::DuplicateKeys;
    if (text.startsWith(QStringLiteral("select sum(case when")))
        return QueryKind::RowRules;
    if (text.startsWith(QStringLiteral("select top 5 ")))
        return QueryKind::OffendingKeys;
    if (text.startsWith(QStringLiteral("select count_big(*) from")))
        return QueryKind::RowCounts;
    return QueryKind::Catalogue;
}

const char *queryKindName(QueryKind kind)
{
    switch (kind) {
    case QueryKind::Catalogue:
        return "catalogue";
    case QueryKind::RowRules:
        return "row_rules";
    case QueryKind::OffendingKeys:
        return "offending_keys";
    case QueryKind::DuplicateKeys:
        return "duplicate_keys";
    case QueryKind::RowCounts:
        return "row_counts";
    case QueryKind::Site:
        return "site";
    case QueryKind::Change:
        return "changes";
    }
    return "?";
}

} // namespace bench
