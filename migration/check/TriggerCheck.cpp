#include "TriggerCheck.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <QMap>

namespace qkq {

QList<Finding> triggerWarnings(DatabaseLink &conBS, const RunPlan &plan)
{
    QMap<QString, QString> categories; // lower-cased target table → the category that fills it
    QStringList names;
    for (const PlannedBatch &batch : plan.batches)
        if (batch.kind == PlannedKind::Copy && !categories.contains(batch.targetTable.toLower())) {
            categories.insert(batch.targetTable.toLower(),
                              batch.category ? batch.category->caption : QString());
            names << batch.targetTable;
        }
    QList<Finding> warnings;
    if (names.isEmpty())
        return warnings;
    QList<QStringList> rows;
    try {
        rows = conBS.queryRows(
            QStringLiteral("select t.name, tr.name from sys.triggers tr "
                           "join sys.tables t on t.object_id = tr.parent_id "
                           "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (%1) "
                           "and tr.is_disabled = 0 order by t.name, tr.name")
                .arg(db::unicodeLiterals(names)));
    } catch (const std::exception &error) {
        warnings << Finding {Severity::Warning,
                             {},
                             plan.targetDatabase,
                             names.size() == 1 ? names.first() : QString(),
                             {},
                             QStringLiteral("目标数据库 %1 的表 %2：无法读取触发器（%3），未检查"
                                            "这些表上的触发器")
                                 .arg(plan.targetDatabase, names.join(QStringLiteral("、")),
                                      db::failureText(error))};
        return warnings;
    }
    QMap<QString, QStringList> triggers;
    QMap<QString, QString> spelled;
    for (const QStringList &row : rows) {
        if (row.size() != 2)
            continue;
        triggers[row.at(0).toLower()] << row.at(1);
        spelled.insert(row.at(0).toLower(), row.at(0));
    }
    for (auto it = triggers.cbegin(); it != triggers.cend(); ++it)
        warnings << Finding {
            Severity::Warning,
            categories.value(it.key()),
            plan.targetDatabase,
            spelled.value(it.key()),
            {},
            QStringLiteral("目标数据库 %1 的表 %2 上有触发器 %3：导入写入的每一行都会经过它们，"
                           "它们可能增加、修改或拒绝这些行，也可能写入其他表；导入后记录的行数"
                           "只反映其中一部分")
                .arg(plan.targetDatabase, spelled.value(it.key()),
                     it.value().join(QStringLiteral(", ")))};
    return warnings;
}

} // namespace qkq
