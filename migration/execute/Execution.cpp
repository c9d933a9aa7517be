#include "Execution.h"

#include "RunLog.h"
#include "migration/link/Connections.h"
#include "migration/operator/Operator.h"
#include "migration/plan/CopyBatch.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcExecution, "qkq.migration.execute", QtInfoMsg)

} // namespace

Execution::Execution(Operator &op, Connections &connections, const RunPlan &plan)
    : op_(op), connections_(connections), plan_(plan)
{
    runTime_.start();
}

int Execution::batchesOf(const Category *category) const
{
    return int(
        std::count_if(plan_.batches.cbegin(), plan_.batches.cend(), [&](const PlannedBatch &batch) {
            return batch.category == category && batch.kind != PlannedKind::Probe;
        }));
}

void Execution::run()
{
    totalSteps_ = plan_.changingBatchCount();
    op_.setProgress(0, totalSteps_);
    const Category *current = nullptr;
    bool wanted = true;
    for (const PlannedBatch &batch : plan_.batches) {
        // The probes were answered before the plan was made.
        if (batch.kind == PlannedKind::Probe)
            continue;
        // Before the question about a category too: one answered yes is one whose first batch
        // runs.
        if (connections_.cancelRequested())
            throw ExecutionCancelled {};
        if (batch.category != current) {
            current = batch.category;
            wanted = op_.isTicked(current->id);
            if (!wanted) {
                op_.appendLog(skippedCategoryLine(current->caption));
                totalSteps_ -= batchesOf(current);
                op_.setProgress(finishedSteps_, totalSteps_);
            }
        }
        if (!wanted)
            continue;
        if (batch.kind == PlannedKind::Copy)
            copy(batch);
        else
            runBatch(batch);
    }
}

void Execution::finishStep(const QString &statusText)
{
    if (!statusText.isEmpty())
        op_.setStatus(statusText);
    op_.setProgress(++finishedSteps_, totalSteps_);
}

void Execution::runBatch(const PlannedBatch &batch)
{
    qCDebug(lcExecution).noquote() << batchText(batch.statements);
    connections_.target().runBatch(batch.batch());
    finishStep(batch.statusText);
}

void Execution::copy(const PlannedBatch &batch)
{
    DatabaseLink &conBS = connections_.target();
    qCDebug(lcExecution).noquote() << batchText(batch.statements);

    op_.copyStarted(batch.targetTable);
    QElapsedTimer copyTime;
    copyTime.start();
    const QList<db::RowCount> counts = conBS.runBatch(batch.batch());
    const qint64 milliseconds = copyTime.elapsed();
    finishStep(batch.statusText);

    const CopyStatementPlaces places = copyStatementPlaces(batch.spec->shape);
    const db::RowCount removed = counts.value(places.remove);
    const db::RowCount copied = counts.value(places.insert);
    op_.appendLog(copyLogLine(batch.statusText, batch.targetTable, removed, copied, milliseconds));
    ++tablesCopied_;
    if (copied)
        rowsCopied_ += *copied;
    else
        ++tablesWithoutCount_;

    // A trigger on the target, say, can make the table hold other rows than the ones copied.
    const qint64 counted = conBS.queryInteger(batch.rowCountQuery);
    if (const std::optional<QString> check = rowCheckLine(batch.targetTable, copied, counted))
        op_.appendLog(*check);
}

void Execution::logSummary(const QString &outcome)
{
    op_.appendLog(
        summaryLine(tablesCopied_, rowsCopied_, tablesWithoutCount_, runTime_.elapsed(), outcome));
}

} // namespace qkq
