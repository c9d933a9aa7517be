#include "Preflight.h"

#include "PlanCheck.h"
#include "SchemaSnapshot.h"
#include "db/Error.h"
#include "migration/Connections.h"
#include "migration/ConnectionsPrivate.h"
#include "migration/CopyBatch.h"
#include "migration/RunLog.h"

#include <QSet>

namespace qkq {
namespace {

bool hasProbe(const Catalogue &catalogue, const Operator &op)
{
    for (const Category &category : catalogue)
        if (op.isTicked(category.id))
            for (const CopyStep &step : category.steps)
                if (std::holds_alternative<SourceProbe>(step.action))
                    return true;
    return false;
}

// The probe as the run sends it; a failure becomes a finding and the plain column list is planned.
RunPlan planWithProbe(const Operator &op, DatabaseLink &conCS, const Catalogue &catalogue,
                      QList<Finding> *failures)
{
    return planRun(
        catalogue, [&](CategoryId id) { return op.isTicked(id); }, op.fieldText(Field::CsDbName),
        [&](const SourceProbe &probe) {
            try {
                return conCS.countRows(probe.query) > 0;
            } catch (const std::exception &error) {
                if (!failures)
                    throw;
                failures->append({Severity::Error,
                                  {},
                                  op.fieldText(Field::CsDbName),
                                  {},
                                  {},
                                  QStringLiteral("源数据库 %1 的探查查询失败：%2")
                                      .arg(op.fieldText(Field::CsDbName), db::failureText(error))});
                return false;
            }
        });
}

std::optional<DatabaseSide> readSide(DatabaseLink &link, const QString &database,
                                     const QStringList &tables, const QString &sideText,
                                     QList<Finding> &findings)
{
    if (tables.isEmpty())
        return DatabaseSide {database, {}};
    try {
        return DatabaseSide {database, snapshotFromRows(link.queryRows(catalogueQuery(tables)))};
    } catch (const std::exception &error) {
        findings.append({Severity::Error,
                         {},
                         database,
                         {},
                         {},
                         QStringLiteral("读取%1 %2 的表结构失败：%3")
                             .arg(sideText, database, db::failureText(error))});
        return std::nullopt;
    }
}

QString variantNote(const RunPlan &plan)
{
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Copy || !batch.copy->whenProbeFound)
            continue;
        const QString columns = columnsOnlyWhenProbeFound(*batch.copy).join(QStringLiteral("、"));
        return plan.probeFound.value_or(false)
            ? QStringLiteral("-- 源库探查找到了列 %1：表 %2 的导入带上这一列。")
                  .arg(columns, batch.spec->targetTable)
            : QStringLiteral("-- 源库探查没有找到列 %1：表 %2 的导入不带这一列。")
                  .arg(columns, batch.spec->targetTable);
    }
    return {};
}

QString previewText(const RunPlan &plan, const Operator &op)
{
    if (plan.batches.isEmpty())
        return QStringLiteral("-- 没有勾选任何类别，不会执行任何语句。");
    QStringList parts;
    parts << QStringLiteral("-- 数据将从 %1 导入到 %2。以下是按顺序执行的全部语句；"
                            "每一批在目标库的一个事务中逐句执行。")
                 .arg(op.fieldText(Field::CsDbName), op.fieldText(Field::BsDbName));
    const QString note = variantNote(plan);
    if (!note.isEmpty())
        parts << note;
    int number = 0;
    for (const PlannedBatch &batch : plan.batches) {
        const QString where = batch.kind == PlannedKind::Probe
            ? QStringLiteral("在源库执行的查询（只读）")
            : QStringLiteral("在目标库执行");
        parts << QStringLiteral("-- 第 %1 批 [%2] %3")
                     .arg(++number)
                     .arg(batch.category->caption, where)
                + QStringLiteral("\r\n") + batchText(batch.statements);
        if (batch.kind == PlannedKind::Copy)
            parts << QStringLiteral("-- 第 %1 批提交后，在目标库核对行数（只读）").arg(number)
                    + QStringLiteral("\r\n") + targetRowCountQuery(batch.spec->targetTable);
    }
    return parts.join(QStringLiteral("\r\n\r\n"));
}

} // namespace

QStringList checkedTables(const RunPlan &plan, bool source)
{
    QStringList tables;
    QSet<QString> seen;
    const auto add = [&](const QString &table) {
        if (!seen.contains(table.toLower())) {
            seen.insert(table.toLower());
            tables << table;
        }
    };
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind == PlannedKind::Copy)
            add(source ? batch.spec->sourceTable : batch.spec->targetTable);
        if (batch.kind == PlannedKind::Schema && !source)
            for (const ColumnWidening &w : batch.schema->widenings)
                add(w.table);
    }
    return tables;
}

PreflightReport checkPlannedRun(const Operator &op, DatabaseLink &conCS, DatabaseLink &conBS,
                                const Catalogue &catalogue)
{
    PreflightReport report;
    report.plan = planWithProbe(op, conCS, catalogue, &report.findings);
    const auto source = readSide(conCS, op.fieldText(Field::CsDbName), checkedTables(report.plan, true),
                                 QStringLiteral("源数据库"), report.findings);
    const auto target = readSide(conBS, op.fieldText(Field::BsDbName), checkedTables(report.plan, false),
                                 QStringLiteral("目标数据库"), report.findings);
    if (source && target)
        report.findings << checkPlan(report.plan, *source, *target);
    return report;
}

std::optional<RunOutcome> refuseOnFindings(Operator &op, Connections &connections,
                                           const Catalogue &catalogue)
{
    Connections::Private &d = connections.d();
    const QList<Finding> findings = checkPlannedRun(op, *d.source, *d.target, catalogue).findings;
    // A cancel makes the check's queries fail: those failures are the cancel, not findings.
    if (d.cancelRequested)
        return RunOutcome::Cancelled;
    if (hasErrors(findings)) {
        op.showMessage(QStringLiteral("导入前检查发现错误，导入没有开始，两个数据库都没有改动：\n")
                       + findingLines(findings));
        return RunOutcome::Refused;
    }
    if (hasWarnings(findings)
        && !op.confirm(QStringLiteral("警告"),
                       QStringLiteral("导入前检查发现以下警告：\n") + findingLines(findings)
                           + QStringLiteral("\n是否仍然继续导入?")))
        return RunOutcome::Declined;
    return std::nullopt;
}

CheckResult checkOnly(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    CheckResult result;
    result.connectFailed = openBothConnections(op, connections);
    if (result.connectFailed)
        return result;
    Connections::Private &d = connections.d();
    result.report = checkPlannedRun(op, *d.source, *d.target, catalogue);
    return result;
}

QString checkReportText(const QList<Finding> &findings)
{
    if (findings.isEmpty())
        return QStringLiteral("检查通过：没有发现会使导入出错的问题。");
    const QString verdict = hasErrors(findings)
        ? QStringLiteral("检查发现错误：导入现在不能开始。")
        : QStringLiteral("检查只发现警告：导入可以开始，但可能在中途出错。");
    return verdict + u'\n' + findingLines(findings);
}

Preview previewRun(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    Preview preview;
    if (hasProbe(catalogue, op)) {
        preview.connectFailed = openBothConnections(op, connections);
        if (preview.connectFailed)
            return preview;
    }
    try {
        preview.plan = planWithProbe(op, *connections.d().source, catalogue, nullptr);
    } catch (const std::exception &error) {
        preview.failure = db::failureText(error);
        return preview;
    }
    preview.text = previewText(preview.plan, op);
    return preview;
}

} // namespace qkq
