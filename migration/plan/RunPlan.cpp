#include "RunPlan.h"

#include "CopyBatch.h"
#include "WideningStatement.h"

#include <algorithm>

namespace qkq {

int RunPlan::changingBatchCount() const
{
    return int(std::count_if(batches.cbegin(), batches.cend(), [](const PlannedBatch &batch) {
        return batch.kind != PlannedKind::Probe;
    }));
}

namespace {

QStringList eachOnce(const QList<PlannedBatch> &batches, QString CopySpec::*table)
{
    QStringList tables;
    for (const PlannedBatch &batch : batches)
        if (batch.kind == PlannedKind::Copy && batch.spec
            && !tables.contains(batch.spec->*table, Qt::CaseInsensitive))
            tables << batch.spec->*table;
    return tables;
}

} // namespace

QStringList RunPlan::copiedSourceTables() const
{
    return eachOnce(batches, &CopySpec::sourceTable);
}

QStringList RunPlan::copiedTargetTables() const
{
    return eachOnce(batches, &CopySpec::targetTable);
}

QList<SourceProbe> probesFor(const Catalogue &catalogue, const QList<CategoryId> &categories)
{
    QList<SourceProbe> probes;
    for (const Category &category : catalogue) {
        if (!categories.contains(category.id))
            continue;
        for (const CopyStep &step : category.steps)
            if (const auto *probe = std::get_if<SourceProbe>(&step.action))
                probes << *probe;
    }
    return probes;
}

RunPlan planRun(const Catalogue &catalogue, const RunRequest &request, const ProbeAnswers &answers,
                const QDateTime &now)
{
    RunPlan plan;
    plan.sourceDatabase = request.csDbName;
    plan.targetDatabase = request.bsDbName;
    plan.commitMode = request.commitEachTable ? CommitMode::EachTable : CommitMode::WholeRun;
    QList<PlannedBatch> steps;
    for (const Category &category : catalogue) {
        if (!request.includes(category.id))
            continue;
        plan.categories << category.id;
        // A copy takes the column list of its category's last probe before it.
        bool probeFound = false;
        for (const CopyStep &step : category.steps) {
            PlannedBatch batch;
            batch.category = &category;
            batch.statusText = step.statusText;
            if (const auto *probe = std::get_if<SourceProbe>(&step.action)) {
                batch.kind = PlannedKind::Probe;
                batch.statements = {probe->query};
                probeFound = answers.value(probe->query, false);
                plan.probeFound = probeFound;
                plan.batches << batch;
                continue;
            }
            if (const auto *schema = std::get_if<SchemaBatch>(&step.action)) {
                batch.kind = PlannedKind::Schema;
                batch.schema = schema;
                for (const ColumnWidening &widening : schema->widenings)
                    batch.statements << wideningStatement(widening);
                batch.statements << schema->statements;
            } else {
                const Copy &copy = std::get<Copy>(step.action);
                batch.kind = PlannedKind::Copy;
                batch.copy = &copy;
                batch.spec = &chosenSpec(copy, probeFound);
                batch.targetTable = batch.spec->targetTable;
                const db::Batch copyStatements = copyBatch(*batch.spec, request.csDbName);
                batch.statements = copyStatements.statements;
                batch.identityTable = copyStatements.identityTable;
                batch.rowCountQuery = QStringLiteral("select count(*) from ") + batch.targetTable;
            }
            steps << batch;
        }
    }
    plan.batches << steps;
    if (request.backupTarget && !plan.categories.isEmpty())
        plan.backup = backupStatement(request.bsDbName, now);
    return plan;
}

QStringList columnsOnlyWhenProbeFound(const Copy &copy)
{
    QStringList extra;
    if (!copy.whenProbeFound)
        return extra;
    for (const ColumnFeed &feed : copy.whenProbeFound->columns) {
        const bool inPlainForm = std::any_of(
            copy.spec.columns.cbegin(), copy.spec.columns.cend(), [&](const ColumnFeed &plain) {
                return plain.target.compare(feed.target, Qt::CaseInsensitive) == 0;
            });
        if (!inPlainForm)
            extra << feed.target;
    }
    return extra;
}

} // namespace qkq
