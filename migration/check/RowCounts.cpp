#include "RowCounts.h"

#include "db/SqlQuoting.h"

#include "CopySource.h"
#include "migration/link/DatabaseLink.h"
#include "migration/plan/CopyBatch.h"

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

// Above this many rows a table is not read to count it.
constexpr qint64 exactCountLimit = 1'000'000;

struct Count
{
    std::optional<qint64> rows;
    bool approximate = false;
};

// The rows sys.partitions holds for the table (its heap or clustered index), which the server
// keeps without reading the table; 0 where it has none. `database` is empty for the target's own.
std::optional<qint64> catalogueRows(DatabaseLink &link, const QString &database,
                                    const QString &reference)
{
    return countOrNothing(link,
                          QStringLiteral("select coalesce(sum(rows), 0) from %1sys.partitions "
                                         "where object_id = object_id(%2) and index_id in (0, 1)")
                              .arg(database.isEmpty() ? QString() : db::bracketed(database) + u'.',
                                   db::unicodeLiteral(reference)));
}

// Exact up to the limit; above it the catalogue's figure.
Count countOf(DatabaseLink &link, const std::optional<qint64> &catalogued, const QString &query)
{
    if (catalogued && *catalogued > exactCountLimit)
        return {catalogued, true};
    return {countOrNothing(link, query), false};
}

QString countText(const std::optional<qint64> &count, bool approximate)
{
    if (!count)
        return QStringLiteral("?");
    return (approximate ? QStringLiteral("约 ") : QString()) + QString::number(*count);
}

} // namespace

QList<TableRowCount> countRows(DatabaseLink &conBS, const RunPlan &plan)
{
    QList<TableRowCount> counts;
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Copy)
            continue;
        const CopySpec &spec = *batch.spec;
        // A filter's rows are known only by reading them.
        const Count coming
            = countOf(conBS,
                      spec.filter.trimmed().isEmpty()
                          ? catalogueRows(conBS, plan.sourceDatabase,
                                          sourceReference(plan.sourceDatabase, spec.sourceTable))
                          : std::nullopt,
                      QStringLiteral("select count_big(*) ")
                          + copySourceClause(spec, plan.sourceDatabase, {}));
        const auto same = [&](const TableRowCount &c) {
            return c.targetTable.compare(spec.targetTable, Qt::CaseInsensitive) == 0;
        };
        if (const auto found = std::find_if(counts.begin(), counts.end(), same);
            found != counts.end()) {
            found->coming = coming.rows;
            found->comingApproximate = coming.approximate;
            continue;
        }
        const Count now = countOf(conBS, catalogueRows(conBS, {}, spec.targetTable),
                                  QStringLiteral("select count_big(*) from ") + spec.targetTable);
        counts << TableRowCount {spec.targetTable, now.rows, coming.rows, now.approximate,
                                 coming.approximate};
    }
    return counts;
}

RowCountTotals rowCountTotals(const QList<TableRowCount> &counts)
{
    RowCountTotals totals;
    for (const TableRowCount &c : counts) {
        totals.now += c.now.value_or(0);
        totals.coming += c.coming.value_or(0);
        totals.leavesOutUncounted = totals.leavesOutUncounted || !c.now || !c.coming;
        totals.nowApproximate = totals.nowApproximate || c.nowApproximate;
        totals.comingApproximate = totals.comingApproximate || c.comingApproximate;
    }
    return totals;
}

QString rowCountText(const QList<TableRowCount> &counts)
{
    if (counts.isEmpty())
        return {};
    QStringList lines;
    for (const TableRowCount &c : counts)
        lines << QStringLiteral("%1：现有 %2 行（将被删除），将导入 %3 行")
                     .arg(c.targetTable, countText(c.now, c.nowApproximate),
                          countText(c.coming, c.comingApproximate));
    const RowCountTotals totals = rowCountTotals(counts);
    lines << QStringLiteral("合计%1：现有 %2 行（将被删除），将导入 %3 行")
                 .arg(totals.leavesOutUncounted ? QStringLiteral("（不含无法统计的表）")
                                                : QString(),
                      countText(totals.now, totals.nowApproximate),
                      countText(totals.coming, totals.comingApproximate));
    return lines.join(u'\n');
}

} // namespace qkq
