#include "WideningDependents.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

// One kind of object that can depend on a column: the query listing those that stop the
// widening (one name a row), and how the operator reads it.
struct DependentKind
{
    QString what; // "索引", "统计信息", "架构绑定的视图或函数"
    QString query; // %1: the table as a literal, %2: the column as a literal
};

QList<DependentKind> dependentKinds(bool fixedLength)
{
    // A widened varchar or nvarchar column may stay in an index that is no primary key.
    const QString whichIndexes
        = fixedLength ? QString() : QStringLiteral(" and i.is_primary_key = 1");
    return {
        {QStringLiteral("索引"),
         QStringLiteral("select i.name from sys.indexes i "
                        "join sys.index_columns ic on ic.object_id = i.object_id "
                        "and ic.index_id = i.index_id "
                        "join sys.columns c on c.object_id = ic.object_id "
                        "and c.column_id = ic.column_id "
                        "where i.object_id = object_id(%1) and c.name = %2")
             + whichIndexes},
        {QStringLiteral("统计信息"),
         QStringLiteral("select s.name from sys.stats s "
                        "join sys.stats_columns sc on sc.object_id = s.object_id "
                        "and sc.stats_id = s.stats_id "
                        "join sys.columns c on c.object_id = sc.object_id "
                        "and c.column_id = sc.column_id "
                        "where s.object_id = object_id(%1) and c.name = %2 "
                        "and s.user_created = 1")},
        {QStringLiteral("架构绑定的视图或函数"),
         QStringLiteral("select o.name from sys.sql_expression_dependencies d "
                        "join sys.sysobjects o on o.id = d.referencing_id "
                        "join sys.columns c on c.object_id = d.referenced_id "
                        "and c.column_id = d.referenced_minor_id "
                        "where d.referenced_id = object_id(%1) and c.name = %2 "
                        "and d.is_schema_bound_reference = 1")},
    };
}

} // namespace

QList<Finding> wideningDependentFindings(DatabaseLink &conBS, const RunPlan &plan,
                                         const Catalogues &catalogues)
{
    if (!catalogues.target)
        return {};
    const SchemaSnapshot &target = catalogues.target->schema;
    QList<Finding> found;
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Schema)
            continue;
        const QString category = batch.category ? batch.category->caption : QString();
        for (const ColumnWidening &w : batch.schema->widenings) {
            const TableShape *table = target.table(w.table);
            const ColumnShape *column = table ? table->column(w.column) : nullptr;
            const std::optional<int> widened
                = column ? widenedMaxLength(w, column->typeName, column->maxLength) : std::nullopt;
            if (!widened)
                continue;
            const bool fixedLength = column->typeName == u"char" || column->typeName == u"nchar";
            const QString where = QStringLiteral("目标数据库 %1 的表 %2 的列 %3")
                                      .arg(plan.targetDatabase, table->name, column->name);
            for (const DependentKind &kind : dependentKinds(fixedLength)) {
                const QString query = kind.query.arg(
                    db::unicodeLiteral(QStringLiteral("dbo.") + db::bracketed(table->name)),
                    db::unicodeLiteral(column->name));
                try {
                    QStringList names;
                    for (const QStringList &row : conBS.queryRows(query))
                        names << row.value(0);
                    if (!names.isEmpty())
                        found << Finding {
                            Severity::Error,
                            category,
                            plan.targetDatabase,
                            table->name,
                            column->name,
                            QStringLiteral("%1：%2 %3 依赖该列，加宽该列到 %4 个字符的语句"
                                           "会被服务器拒绝（5074），导入会在备份之后、删除数据"
                                           "之前停止；请先删除或修改它们")
                                .arg(where, kind.what, names.join(QStringLiteral("、")),
                                     QString::number(w.characters))};
                } catch (const std::exception &error) {
                    found << Finding {
                        Severity::Warning,
                        category,
                        plan.targetDatabase,
                        table->name,
                        column->name,
                        QStringLiteral("%1：无法读取依赖该列的%2（%3），未检查加宽该列"
                                       "的语句会否因此被拒绝")
                            .arg(where, kind.what, db::failureText(error))};
                }
            }
        }
    }
    return found;
}

} // namespace qkq
