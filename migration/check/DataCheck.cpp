#include "DataCheck.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"

#include "ConstraintCheck.h"
#include "ConvertCheck.h"
#include "CopyRows.h"
#include "DecimalShapes.h"
#include "DuplicateKeyCheck.h"
#include "LengthCheck.h"
#include "LossyTextCheck.h"
#include "NullCheck.h"
#include "NumberDateCheck.h"
#include "ServerVersion.h"
#include "TriggerCheck.h"
#include "WideningDependents.h"
#include "migration/link/DatabaseLink.h"

#include <QSet>

#include <algorithm>

namespace qkq {
namespace {

enum class Side { Source, Target };

int majorVersionOrUnknown(DatabaseLink &link)
{
    try {
        return serverMajorVersion(link);
    } catch (const std::exception &) {
        return 0; // the index query reads every column then, and fails where one is missing
    }
}

// The unique indexes and collations of one side's tables, as far as the server answers. Each query
// that fails costs only the rules needing its answer, and a warning names them. On the source the
// collations only spare reading rows the declared widths bound: without them nothing goes
// unchecked.
TableKeys readKeys(DatabaseLink &link, Side side, const QString &database,
                   const QStringList &tables, QList<Finding> &notChecked)
{
    TableKeys keys;
    if (tables.isEmpty())
        return keys;
    const QString where
        = QStringLiteral("%1 %2 的表 %3")
              .arg(side == Side::Source ? QStringLiteral("源数据库") : QStringLiteral("目标数据库"),
                   database, tables.join(QStringLiteral("、")));
    const QString table = tables.size() == 1 ? tables.first() : QString();
    const auto warn = [&](const QString &text) {
        notChecked << Finding {Severity::Warning, {}, database, table, {}, text};
    };
    try {
        addKeyIndexRows(
            keys,
            link.queryRows(keyIndexQuery(tables, indexFiltersOf(majorVersionOrUnknown(link)))));
    } catch (const std::exception &error) {
        keys.indexes.clear();
        warn(where
             + QStringLiteral("：无法读取唯一索引（%1），%2")
                   .arg(db::failureText(error),
                        side == Side::Target
                            ? QStringLiteral("未检查将导入的数据中的重复键")
                            : QStringLiteral("发现的问题行按列值列出，而不是按主键列出")));
    }
    const QString collationRules
        = QStringLiteral("未检查文字能否存入列的代码页，也未检查含文字列的唯一键上的重复");
    try {
        addCollationRows(keys, link.queryRows(collationQuery(tables)));
    } catch (const std::exception &error) {
        keys.collations.clear();
        keys.unusableCollations.clear();
        keys.collationsRead = false;
        if (side == Side::Target)
            warn(where
                 + QStringLiteral("：无法读取列的排序规则（%1），%2")
                       .arg(db::failureText(error), collationRules));
    }
    if (side == Side::Target)
        for (const TableKeys::UnusableCollation &unusable : keys.unusableCollations)
            notChecked << Finding {
                Severity::Warning,
                {},
                database,
                unusable.table,
                unusable.column,
                QStringLiteral(
                    "目标数据库 %1 的表 %2 的列 %3：排序规则名称 %4 含有字母、数字和下划线"
                    "以外的字符，不能用于检查的查询，%5")
                    .arg(database, unusable.table, unusable.column, unusable.name, collationRules)};
    return keys;
}

// The precision and scale of one side's decimal columns, where its copied tables have any; where
// the server cannot say, a warning names the rules that go unchecked.
DecimalShapes readDecimalShapes(DatabaseLink &link, Side side, const QString &database,
                                const SchemaSnapshot &schema, const QStringList &tables,
                                QList<Finding> &notChecked)
{
    QStringList withDecimals;
    for (const QString &name : tables)
        if (const TableShape *table = schema.table(name))
            if (std::any_of(table->columns.cbegin(), table->columns.cend(), [](const ColumnShape &c) {
                    return isDecimalType(c.typeName);
                }))
                withDecimals << name;
    if (withDecimals.isEmpty())
        return {};
    try {
        return decimalShapesFromRows(link.queryRows(decimalShapeQuery(withDecimals)));
    } catch (const std::exception &error) {
        notChecked << Finding {
            Severity::Warning,
            {},
            database,
            withDecimals.size() == 1 ? withDecimals.first() : QString(),
            {},
            QStringLiteral("%1 %2 的表 %3：无法读取 decimal 和 numeric 列的精度和小数位数（%4），"
                           "未检查这些列的值会否被舍入或超出范围，也未检查导入这些列的文字能否"
                           "转换为列的类型")
                .arg(side == Side::Source ? QStringLiteral("源数据库")
                                          : QStringLiteral("目标数据库"),
                     database, withDecimals.join(QStringLiteral("、")),
                     db::failureText(error))};
        return DecimalShapes::unread();
    }
}

// What the rules of one copy found, and whether its rows could be counted.
struct CopyChecked
{
    QList<Finding> findings;
    bool rowsRead = true;
};

// The sums of the rules' conditions over the copy's rows; throws what the server said.
QList<qint64> countRows(DatabaseLink &conBS, const CopyRows &rows, const QList<RowRule> &all)
{
    QList<qint64> counts(all.size(), 0);
    if (all.isEmpty())
        return counts;
    QStringList sums;
    for (const RowRule &rule : all)
        sums << QStringLiteral("sum(case when %1 then 1 else 0 end)").arg(rule.condition);
    const QList<QStringList> answer = conBS.queryRows(
        QStringLiteral("select %1 from %2").arg(sums.join(QStringLiteral(", ")), rows.table()));
    if (!answer.isEmpty())
        for (qsizetype i = 0; i < all.size(); ++i)
            counts[i] = answer.first().value(i).toLongLong(); // NULL over no rows: 0
    return counts;
}

// The decimal columns' shapes on both sides, for the rules on numbers.
struct BothDecimalShapes
{
    DecimalShapes source;
    DecimalShapes target;
};

CopyChecked checkCopyData(DatabaseLink &conBS, const CopyRows &rows,
                          const TryConvertSupport &tryConvert, const BothDecimalShapes &decimals)
{
    const QList<RowRule> lengths = lengthRules(rows);
    const QList<RowRule> nulls = nullRules(rows);
    const QList<RowRule> lossy = lossyTextRules(rows);
    const RowRules conversions
        = tryConvert.available ? conversionRules(rows, decimals.target) : RowRules();
    const RowRules numbersAndDates = numberDateRules(rows, decimals.source, decimals.target);
    const QList<RowRule> all
        = lengths + nulls + lossy + conversions.rules + numbersAndDates.rules;

    CopyChecked checked;
    checked.findings << conversions.notChecked << numbersAndDates.notChecked;
    QList<qint64> counts;
    try {
        counts = countRows(conBS, rows, all);
    } catch (const std::exception &error) {
        checked.rowsRead = false;
        QStringList rules;
        if (!lengths.isEmpty())
            rules << QStringLiteral("值是否超出列的宽度");
        if (!nulls.isEmpty())
            rules << QStringLiteral("NULL 能否写入");
        if (!lossy.isEmpty())
            rules << QStringLiteral("文字能否存入列的代码页");
        if (!conversions.rules.isEmpty())
            rules << QStringLiteral("文字能否转换为列的类型");
        if (!numbersAndDates.rules.isEmpty())
            rules << QStringLiteral("数值和日期存入列的类型时会否被舍入或超出范围");
        checked.findings << dataWarning(
            rows, {},
            QStringLiteral("无法读取将导入的数据（%1），未检查%2")
                .arg(db::failureText(error), rules.join(QStringLiteral("、"))));
    }
    const auto report = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && checked.rowsRead; ++i) {
            if (counts.at(i) == 0)
                continue;
            const RowRule &rule = all.at(i);
            checked.findings << (rule.severity == Severity::Warning ? dataWarning : dataError)(
                rows, rule.column,
                QStringLiteral("%1 行%2（源数据库 %3 的表 %4 中%5）")
                    .arg(QString::number(counts.at(i)), rule.problem, rows.sourceDatabase,
                         rows.source.name,
                         offendingKeys(conBS, rows, rule.condition, rule.column)));
        }
    };
    report(0, lengths.size() + nulls.size());
    checked.findings << duplicateKeyFindings(conBS, rows);
    report(lengths.size() + nulls.size(), all.size());
    if (!tryConvert.available)
        checked.findings << declaredConversionWarnings(rows, tryConvert);
    return checked;
}

bool namesTable(const Finding &finding, const QString &table)
{
    return finding.severity == Severity::Error
        && finding.table.compare(table, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<Finding> checkRunAndData(DatabaseLink &conCS, DatabaseLink &conBS, const RunPlan &plan,
                               const Catalogues &catalogues)
{
    QList<Finding> findings = checkRun(plan, catalogues);
    // Without a copy there is no data to read, and the server is asked nothing more.
    if (!catalogues.source || !catalogues.target || plan.copiedTargetTables().isEmpty())
        return findings;
    QList<Finding> notChecked;
    const TableKeys sourceKeys
        = readKeys(conCS, Side::Source, plan.sourceDatabase, plan.copiedSourceTables(), notChecked);
    const TableKeys targetKeys
        = readKeys(conBS, Side::Target, plan.targetDatabase, plan.copiedTargetTables(), notChecked);
    const TryConvertSupport tryConvert = tryConvertSupport(conBS);
    const BothDecimalShapes decimals {
        readDecimalShapes(conCS, Side::Source, plan.sourceDatabase, catalogues.source->schema,
                          plan.copiedSourceTables(), notChecked),
        readDecimalShapes(conBS, Side::Target, plan.targetDatabase, catalogues.target->schema,
                          plan.copiedTargetTables(), notChecked)};

    SchemaSnapshot target = catalogues.target->schema;
    QSet<QString> readTables; // target tables whose every copy's data was read
    QSet<QString> unreadTables;
    QList<Finding> dataFindings;
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind == PlannedKind::Schema) {
            for (const ColumnWidening &w : batch.schema->widenings) {
                TableShape *table = target.table(w.table);
                ColumnShape *column = table ? table->column(w.column) : nullptr;
                if (!column)
                    continue;
                if (const std::optional<int> widened
                    = widenedMaxLength(w, column->typeName, column->maxLength))
                    column->maxLength = *widened;
            }
            continue;
        }
        if (batch.kind != PlannedKind::Copy)
            continue;
        const CopySpec &spec = *batch.spec;
        const TableShape *from = catalogues.source->schema.table(spec.sourceTable);
        const TableShape *to = target.table(spec.targetTable);
        const bool cannotRead = !from || !to
            || std::any_of(findings.cbegin(), findings.cend(), [&](const Finding &f) {
                   return namesTable(f, spec.sourceTable) || namesTable(f, spec.targetTable);
               });
        if (cannotRead) {
            unreadTables.insert(spec.targetTable.toLower());
            continue;
        }
        const KeyIndex *sourceKey = sourceKeys.primaryKey(spec.sourceTable);
        CopyRows rows {spec,
                       plan.sourceDatabase,
                       plan.targetDatabase,
                       batch.category ? batch.category->caption : QString(),
                       *from,
                       *to,
                       sourceKey ? sourceKey->columns : QStringList(),
                       sourceKeys,
                       targetKeys};
        CopyChecked checked = checkCopyData(conBS, rows, tryConvert, decimals);
        dataFindings << checked.findings;
        // Where the rows could not be counted the declared types are all the check has.
        (checked.rowsRead ? readTables : unreadTables).insert(spec.targetTable.toLower());
    }

    findings.removeIf([&](const Finding &f) {
        const QString table = f.table.toLower();
        return f.dataMayTell && readTables.contains(table) && !unreadTables.contains(table);
    });
    return findings + notChecked + dataFindings + triggerWarnings(conBS, plan)
        + constraintFindings(conBS, plan, catalogues, sourceKeys)
        + wideningDependentFindings(conBS, plan, catalogues);
}

} // namespace qkq
