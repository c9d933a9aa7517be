#include "PlanText.h"

#include "CopyBatch.h"

namespace qkq {
namespace {

const QString paragraphBreak = QStringLiteral("\r\n\r\n");

QString variantNote(const RunPlan &plan)
{
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Copy || !batch.copy->whenProbeFound)
            continue;
        const QString columns = columnsOnlyWhenProbeFound(*batch.copy).join(QStringLiteral("、"));
        return plan.probeFound.value_or(false)
            ? QStringLiteral("-- 源库探查找到了列 %1：表 %2 的导入带上这一列。")
                  .arg(columns, batch.targetTable)
            : QStringLiteral("-- 源库探查没有找到列 %1：表 %2 的导入不带这一列。")
                  .arg(columns, batch.targetTable);
    }
    return {};
}

} // namespace

QString previewText(const RunPlan &plan)
{
    if (plan.batches.isEmpty())
        return QStringLiteral("-- 没有勾选任何类别，不会执行任何语句。");
    QStringList parts;
    parts << QStringLiteral("-- 数据将从 %1 导入到 %2。以下是按顺序执行的全部语句；"
                            "每一批在目标库的一个事务中逐句执行。")
                 .arg(plan.sourceDatabase, plan.targetDatabase);
    const QString note = variantNote(plan);
    if (!note.isEmpty())
        parts << note;
    int number = 0;
    bool backupShown = !plan.backup;
    for (const PlannedBatch &batch : plan.batches) {
        if (!backupShown && batch.kind != PlannedKind::Probe) {
            parts << QStringLiteral("-- 导入前备份目标库（单独执行，不在任何事务中；"
                                    "备份文件写在服务器的默认备份文件夹，不在本机）")
                    + QStringLiteral("\r\n") + plan.backup->text;
            backupShown = true;
        }
        const QString where = batch.kind == PlannedKind::Probe
            ? QStringLiteral("在源库执行的查询（只读）")
            : QStringLiteral("在目标库执行");
        parts << QStringLiteral("-- 第 %1 批 [%2] %3")
                     .arg(++number)
                     .arg(batch.category->caption, where)
                + QStringLiteral("\r\n") + batchText(batch.statements);
        if (!batch.rowCountQuery.isEmpty())
            parts << QStringLiteral("-- 第 %1 批提交后，在目标库核对行数（只读）").arg(number)
                    + QStringLiteral("\r\n") + batch.rowCountQuery;
    }
    return parts.join(paragraphBreak);
}

} // namespace qkq
