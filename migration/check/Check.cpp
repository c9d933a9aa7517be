#include "Check.h"

#include "SchemaSnapshot.h"
#include "db/Error.h"
#include "migration/link/DatabaseLink.h"

#include <QSet>

namespace qkq {
namespace {

std::optional<DatabaseSide> readSide(DatabaseLink &link, const QString &database,
                                     const QStringList &tables, const QString &sideText,
                                     QList<Finding> &failures)
{
    if (tables.isEmpty())
        return DatabaseSide {database, {}};
    try {
        return DatabaseSide {database, snapshotFromRows(link.queryRows(catalogueQuery(tables)))};
    } catch (const std::exception &error) {
        failures.append({Severity::Error,
                         {},
                         database,
                         {},
                         {},
                         QStringLiteral("读取%1 %2 的表结构失败：%3")
                             .arg(sideText, database, db::failureText(error))});
        return std::nullopt;
    }
}

} // namespace

QStringList checkedTables(const Catalogue &catalogue, const QList<CategoryId> &categories,
                          bool source)
{
    QStringList tables;
    QSet<QString> seen;
    const auto add = [&](const QString &table) {
        if (!seen.contains(table.toLower())) {
            seen.insert(table.toLower());
            tables << table;
        }
    };
    for (const Category &category : catalogue) {
        if (!categories.contains(category.id))
            continue;
        for (const CopyStep &step : category.steps) {
            if (const auto *copy = std::get_if<Copy>(&step.action)) {
                add(source ? copy->spec.sourceTable : copy->spec.targetTable);
                if (copy->whenProbeFound)
                    add(source ? copy->whenProbeFound->sourceTable
                               : copy->whenProbeFound->targetTable);
            } else if (const auto *schema = std::get_if<SchemaBatch>(&step.action);
                       schema && !source) {
                for (const ColumnWidening &widening : schema->widenings)
                    add(widening.table);
            }
        }
    }
    return tables;
}

Catalogues readCatalogues(DatabaseLink &conCS, DatabaseLink &conBS, const Catalogue &catalogue,
                          const RunRequest &request)
{
    Catalogues read;
    read.source
        = readSide(conCS, request.csDbName, checkedTables(catalogue, request.categories, true),
                   QStringLiteral("源数据库"), read.failures);
    read.target
        = readSide(conBS, request.bsDbName, checkedTables(catalogue, request.categories, false),
                   QStringLiteral("目标数据库"), read.failures);
    return read;
}

Finding probeFailed(const QString &sourceDatabase, const QString &failure)
{
    return {Severity::Error,
            {},
            sourceDatabase,
            {},
            {},
            QStringLiteral("源数据库 %1 的探查查询失败：%2").arg(sourceDatabase, failure)};
}

QList<Finding> checkRun(const RunPlan &plan, const Catalogues &catalogues)
{
    QList<Finding> findings = catalogues.failures;
    if (catalogues.source && catalogues.target)
        findings << checkPlan(plan, *catalogues.source, *catalogues.target);
    return findings;
}

Review checkReview(const RunPlan &plan, const QList<Finding> &findings)
{
    Review review;
    review.findingsPlace = Review::FindingsPlace::UnderLead;
    if (plan.categories.isEmpty()) {
        review.lead = QStringLiteral("没有勾选任何类别：没有需要检查的内容。");
        return review;
    }
    review.findings = findings;
    if (findings.isEmpty())
        review.lead = QStringLiteral("检查通过：没有发现会使导入出错的问题。");
    else if (hasErrors(findings))
        review.lead = QStringLiteral("检查发现错误：导入现在不能开始。");
    else
        review.lead = QStringLiteral("检查只发现警告：导入可以开始，但可能在中途出错。");
    return review;
}

} // namespace qkq
