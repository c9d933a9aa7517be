#include "Execution.h"

#include "IdentitySeeds.h"
#include "LockWaitWatch.h"
#include "RunLog.h"
#include "db/Error.h"
#include "migration/link/Connections.h"
#include "migration/operator/Operator.h"
#include "migration/plan/CopyBatch.h"
#include "migration/verify/CopyComparison.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcExecution, "qkq.migration.execute", QtInfoMsg)

// XACT_ABORT makes any run-time error end the transaction on the server at once, so that nothing
// a failed statement left half done can be committed by mistake. A compile error (an unknown
// column, say) leaves it open: the client's own ROLLBACK covers that.
const auto beginStatement = QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION");
const auto commitStatement = QStringLiteral("COMMIT TRANSACTION");
// The server may have ended the transaction already (XACT_ABORT): then there is nothing to roll
// back, and a bare ROLLBACK would only fail.
const auto rollbackStatement = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
// The session's setting as it was before the run, for whatever the connection is used for next.
const auto xactAbortOffStatement = QStringLiteral("SET XACT_ABORT OFF");

} // namespace

Execution::Execution(Operator &op, Connections &connections, const RunPlan &plan,
                     const RunRequest &request)
    : op_(op), connections_(connections), plan_(plan), request_(request)
{
    runTime_.start();
}

void Execution::run()
{
    totalSteps_ = plan_.changingBatchCount();
    op_.setProgress(0, totalSteps_);
    runBatches(PlannedKind::Schema);

    QStringList targets;
    for (const PlannedBatch &batch : plan_.batches)
        if (batch.kind == PlannedKind::Copy && !targets.contains(batch.targetTable))
            targets << batch.targetTable;
    if (targets.isEmpty())
        return;
    DatabaseLink &conBS = connections_.target();
    const IdentitySeeds seeds = IdentitySeeds::read(conBS, targets);
    if (connections_.cancelRequested())
        throw ExecutionCancelled {};
    try {
        if (!request_.commitEachTable)
            beginTransaction();
        runBatches(PlannedKind::Copy);
        if (!request_.commitEachTable)
            commitTransaction();
    } catch (...) {
        // Each table committing on its own: those committed stay, and keep the values they drew.
        const IdentitySeeds::Report report
            = seeds.putBackAfterRollback(conBS, [this] { rollBackRun(); }, committed_);
        rollbackLines_ = report.restored + report.warnings;
        for (const QString &warning : report.warnings)
            qCWarning(lcExecution).noquote() << warning;
        throw;
    }
}

void Execution::beginTransaction()
{
    connections_.target().runToTheEnd(beginStatement);
    transactionOpen_ = true;
}

// A cancel that came before the commit rolls the transaction back; one that comes while the
// commit runs does not stop it, so the run knows which of the two happened.
void Execution::commitTransaction()
{
    if (connections_.cancelRequested())
        throw ExecutionCancelled {};
    DatabaseLink &conBS = connections_.target();
    conBS.runToTheEnd(commitStatement);
    transactionOpen_ = false;
    for (const CopiedTable &table : copied_)
        if (!committed_.contains(table.table))
            committed_ << table.table;
    try {
        conBS.runToTheEnd(xactAbortOffStatement);
    } catch (const std::exception &error) {
        qCWarning(lcExecution).noquote() << "XACT_ABORT stays on:" << db::failureText(error);
    }
}

// Never throws: whatever stopped the run, the server rolls an open transaction back when the
// session ends, so a failure here leaves BS as it was all the same.
void Execution::rollBackRun()
{
    rolledBack_ = true;
    if (!transactionOpen_)
        return;
    DatabaseLink &conBS = connections_.target();
    for (const QString &statement : {rollbackStatement, xactAbortOffStatement}) {
        try {
            conBS.runToTheEnd(statement);
        } catch (const std::exception &error) {
            qCWarning(lcExecution).noquote()
                << statement << "failed:" << db::failureText(error);
        }
    }
    transactionOpen_ = false;
}

void Execution::runBatches(PlannedKind kind)
{
    const Category *current = nullptr;
    bool wanted = true;
    for (const PlannedBatch &batch : plan_.batches) {
        if (batch.kind != kind)
            continue;
        // Before the question about a category too: one answered yes is one whose first batch
        // runs.
        if (connections_.cancelRequested())
            throw ExecutionCancelled {};
        if (batch.category != current) {
            current = batch.category;
            wanted = stillWanted(current);
        }
        if (!wanted)
            continue;
        if (batch.kind == PlannedKind::Copy)
            copy(batch);
        else
            runBatch(batch);
        finished_ << &batch;
    }
}

// Asked before each category's batches of each kind; once unticked, a category stays skipped.
bool Execution::stillWanted(const Category *category)
{
    if (skipped_.contains(category))
        return false;
    if (op_.isTicked(category->id))
        return true;
    skipped_ << category;
    op_.appendLog(skippedCategoryLine(category->caption));
    totalSteps_ -= int(std::count_if(
        plan_.batches.cbegin(), plan_.batches.cend(), [&](const PlannedBatch &batch) {
            return batch.category == category && batch.kind != PlannedKind::Probe
                && !finished_.contains(&batch);
        }));
    op_.setProgress(finishedSteps_, totalSteps_);
    return false;
}

void Execution::finishStep(const QString &statusText)
{
    if (!statusText.isEmpty())
        op_.setStatus(statusText);
    op_.setProgress(++finishedSteps_, totalSteps_);
}

// A schema batch, in a transaction of its own.
void Execution::runBatch(const PlannedBatch &batch)
{
    qCDebug(lcExecution).noquote() << batchText(batch.statements);
    runWatchingLocks(op_, connections_.source(), batch,
                     [&] { return connections_.target().runBatch(batch.batch()); });
    finishStep(batch.statusText);
}

// A copy, in the run's transaction or, each table committing on its own, in one of its own that
// commits only once the copy has been compared with its source.
void Execution::copy(const PlannedBatch &batch)
{
    DatabaseLink &conBS = connections_.target();
    qCDebug(lcExecution).noquote() << batchText(batch.statements);

    op_.copyStarted(batch.targetTable);
    QElapsedTimer copyTime;
    copyTime.start();
    if (request_.commitEachTable)
        beginTransaction();
    db::Batch sent = batch.batch();
    sent.transaction = db::BatchTransaction::Open;
    const QList<db::RowCount> counts
        = runWatchingLocks(op_, connections_.source(), batch, [&] { return conBS.runBatch(sent); });
    const qint64 milliseconds = copyTime.elapsed();
    finishStep(batch.statusText);

    const CopyStatementPlaces places = copyStatementPlaces(batch.spec->shape);
    const db::RowCount removed = counts.value(places.remove);
    const db::RowCount copied = counts.value(places.insert);
    QString line = copyLogLine(batch.statusText, batch.targetTable, removed, copied, milliseconds);
    // A trigger on the target, say, can make the table hold other rows than the ones copied.
    const qint64 counted = conBS.queryInteger(batch.rowCountQuery);
    std::optional<CopyComparison> comparison;
    if (request_.verifyCopies) {
        comparison = compareCopy(conBS, batch, plan_.sourceDatabase);
        if (comparison->outcome == CopyComparison::Outcome::Agreed)
            line += QStringLiteral("，") + comparison->text;
    }
    op_.appendLog(line);
    if (const std::optional<QString> check = rowCheckLine(batch.targetTable, copied, counted))
        op_.appendLog(*check);
    if (comparison && comparison->outcome == CopyComparison::Outcome::Differs)
        throw CopyNotConfirmed {comparison->text};
    if (comparison && comparison->outcome == CopyComparison::Outcome::Impossible)
        throw CopyNotConfirmed {comparison->text
                                + QStringLiteral("。若确认不需要核对，可取消勾选“导入后逐行核对”"
                                                 "（命令行 --no-verify）后重新导入")};

    copied_ << CopiedTable {batch.targetTable, copied};
    if (copied)
        rowsCopied_ += *copied;
    else
        ++tablesWithoutCount_;
    if (request_.commitEachTable)
        commitTransaction();
}

QString Execution::targetStateText() const
{
    QString text;
    if (!request_.commitEachTable) {
        text = rolledBack_ ? QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同。")
                           : QStringLiteral("复制还没有开始，BS数据库各表的数据没有改动。");
    } else {
        const QStringList &tables = committed_;
        text = tables.isEmpty()
            ? QStringLiteral("每表单独提交：出错或取消时正在复制的表已回滚，没有表被改动。")
            : QStringLiteral("每表单独提交：出错或取消时正在复制的表已回滚，此前导入的表已提交，"
                             "保持导入后的内容：")
                + tables.join(QStringLiteral("、"));
    }
    if (!rollbackLines_.isEmpty())
        text += u'\n' + rollbackLines_.join(u'\n');
    return text;
}

void Execution::logEnd(const QString &outcome)
{
    if (request_.commitEachTable) {
        for (const QString &line : rollbackLines_)
            op_.appendLog(line);
    } else if (rolledBack_ || !copied_.isEmpty()) {
        if (rolledBack_) {
            op_.appendLog(QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同"));
            for (const QString &line : rollbackLines_)
                op_.appendLog(line);
        } else {
            QStringList tables;
            for (const CopiedTable &table : copied_)
                tables << table.table + u' '
                        + (table.rows ? QString::number(*table.rows) + QStringLiteral(" 行")
                                      : QStringLiteral("行数未知"));
            op_.appendLog(QStringLiteral("已提交：") + tables.join(QStringLiteral("、")));
        }
    }
    op_.appendLog(
        summaryLine(int(copied_.size()), rowsCopied_, tablesWithoutCount_, runTime_.elapsed(),
                    outcome));
}

} // namespace qkq
