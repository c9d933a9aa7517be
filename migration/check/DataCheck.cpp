#include "DataCheck.h"

#include "db/SqlQuoting.h"

#include "ConstraintCheck.h"
#include "ConvertCheck.h"
#include "CopyRows.h"
#include "DuplicateKeyCheck.h"
#include "LengthCheck.h"
#include "LossyTextCheck.h"
#include "NullCheck.h"
#include "TriggerCheck.h"
#include "migration/link/DatabaseLink.h"

#include <QSet>

#include <algorithm>

namespace qkq {
namespace {

std::optional<TableKeys> readKeys(DatabaseLink &link, const QStringList &tables)
{
    TableKeys keys;
    if (tables.isEmpty())
        return keys;
    try {
        addKeyIndexRows(keys, link.queryRows(keyIndexQuery(tables)));
        addCollationRows(keys, link.queryRows(collationQuery(tables)));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return keys;
}

// Every table a plan's copies read or write, each once.
QStringList copiedTables(const RunPlan &plan, bool source)
{
    QStringList tables;
    for (const PlannedBatch &batch : plan.batches)
        if (batch.kind == PlannedKind::Copy) {
            const QString &table = source ? batch.spec->sourceTable : batch.spec->targetTable;
            if (!tables.contains(table, Qt::CaseInsensitive))
                tables << table;
        }
    return tables;
}

// The findings of one copy's data; throws what the server said.
QList<Finding> checkCopyData(DatabaseLink &conBS, const CopyRows &rows, bool tryConvert)
{
    const QList<RowRule> lengths = lengthRules(rows);
    const QList<RowRule> nulls = nullRules(rows);
    const QList<RowRule> later
        = lossyTextRules(rows) + (tryConvert ? conversionRules(rows) : QList<RowRule>());
    const QList<RowRule> all = lengths + nulls + later;

    QList<qint64> counts(all.size(), 0);
    if (!all.isEmpty()) {
        QStringList sums;
        for (const RowRule &rule : all)
            sums << QStringLiteral("sum(case when %1 then 1 else 0 end)").arg(rule.condition);
        const QList<QStringList> answer = conBS.queryRows(
            QStringLiteral("select %1 from %2").arg(sums.join(QStringLiteral(", ")), rows.table()));
        if (!answer.isEmpty())
            for (qsizetype i = 0; i < all.size(); ++i)
                counts[i] = answer.first().value(i).toLongLong(); // NULL over no rows: 0
    }

    QList<Finding> findings;
    const auto report = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (counts.at(i) == 0)
                continue;
            const RowRule &rule = all.at(i);
            findings << dataError(
                rows, rule.column,
                QStringLiteral("%1 行%2（源数据库 %3 的表 %4 中%5）")
                    .arg(QString::number(counts.at(i)), rule.problem, rows.sourceDatabase,
                         rows.source.name,
                         offendingKeys(conBS, rows, rule.condition, rule.column)));
        }
    };
    report(0, lengths.size() + nulls.size());
    findings << duplicateKeyFindings(conBS, rows);
    report(lengths.size() + nulls.size(), all.size());
    if (!tryConvert)
        findings << declaredConversionWarnings(rows);
    return findings;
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
    if (!catalogues.source || !catalogues.target || copiedTables(plan, false).isEmpty())
        return findings;
    const std::optional<TableKeys> sourceKeys = readKeys(conCS, copiedTables(plan, true));
    const std::optional<TableKeys> targetKeys = readKeys(conBS, copiedTables(plan, false));
    if (!sourceKeys || !targetKeys)
        return findings;
    const bool tryConvert = serverHasTryConvert(conBS);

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
        const KeyIndex *sourceKey = sourceKeys->primaryKey(spec.sourceTable);
        CopyRows rows {spec,
                       plan.sourceDatabase,
                       plan.targetDatabase,
                       batch.category ? batch.category->caption : QString(),
                       *from,
                       *to,
                       sourceKey ? sourceKey->columns : QStringList(),
                       *sourceKeys,
                       *targetKeys};
        try {
            dataFindings << checkCopyData(conBS, rows, tryConvert);
            readTables.insert(spec.targetTable.toLower());
        } catch (const std::exception &) {
            // The server could not answer (an older version, a function it lacks): the
            // declared types are all the check has for this copy.
            unreadTables.insert(spec.targetTable.toLower());
        }
    }

    findings.removeIf([&](const Finding &f) {
        const QString table = f.table.toLower();
        return f.dataMayTell && readTables.contains(table) && !unreadTables.contains(table);
    });
    return findings + dataFindings + triggerWarnings(conBS, plan)
        + constraintFindings(conBS, plan, catalogues, *sourceKeys);
}

} // namespace qkq
