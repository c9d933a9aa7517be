#include "RowCounts.h"

#include "CopySource.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>

namespace qkq {
namespace {

std::optional<qint64> countOrNothing(DatabaseLink &link, const QString &query)
{
    try {
        return link.queryInteger(query);
    } catch (const std::exception &) {
        // A table the check reports as missing or unreadable: its line says the count is unknown.
        return std::nullopt;
    }
}

QString countText(const std::optional<qint64> &count)
{
    return count ? QString::number(*count) : QStringLiteral("?");
}

} // namespace

QList<TableRowCount> countRows(DatabaseLink &conBS, const RunPlan &plan)
{
    QList<TableRowCount> counts;
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Copy)
            continue;
        const CopySpec &spec = *batch.spec;
        const std::optional<qint64> coming
            = countOrNothing(conBS,
                             QStringLiteral("select count_big(*) ")
                                 + copySourceClause(spec, plan.sourceDatabase, {}));
        const auto same = [&](const TableRowCount &c) {
            return c.targetTable.compare(spec.targetTable, Qt::CaseInsensitive) == 0;
        };
        if (const auto found = std::find_if(counts.begin(), counts.end(), same);
            found != counts.end()) {
            found->coming = coming;
            continue;
        }
        counts << TableRowCount {
            spec.targetTable,
            countOrNothing(conBS, QStringLiteral("select count_big(*) from ") + spec.targetTable),
            coming};
    }
    return counts;
}

QString rowCountText(const QList<TableRowCount> &counts)
{
    if (counts.isEmpty())
        return {};
    QStringList lines;
    qint64 now = 0;
    qint64 coming = 0;
    bool exact = true;
    for (const TableRowCount &c : counts) {
        lines << QStringLiteral("%1：现有 %2 行（将被删除），将导入 %3 行")
                     .arg(c.targetTable, countText(c.now), countText(c.coming));
        now += c.now.value_or(0);
        coming += c.coming.value_or(0);
        exact = exact && c.now && c.coming;
    }
    lines << QStringLiteral("合计%1：现有 %2 行（将被删除），将导入 %3 行")
                 .arg(exact ? QString() : QStringLiteral("（不含无法统计的表）"),
                      QString::number(now), QString::number(coming));
    return lines.join(u'\n');
}

} // namespace qkq
