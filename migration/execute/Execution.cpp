#include "Execution.h"

#include "IdentitySeeds.h"
#include "LockWaitWatch.h"
#include "RunLog.h"
#include "db/Error.h"
#include "migration/link/ConnectionString.h"
#include "migration/link/Connections.h"
#include "migration/operator/Operator.h"
#include "migration/plan/CopyBatch.h"
#include "migration/verify/CopyComparison.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcExecution, "qkq.migration.execute", QtInfoMsg)

// The run keeps the connection in the driver's autocommit mode and begins and ends its
// transaction with T-SQL, so the driver never starts or ends a transaction of its own and the
// two are never mixed: the schema batches before the copies commit on their own, and everything
// that must follow a rollback runs as one more statement on the same session. Either way the
// server can end the transaction without the driver knowing (XACT_ABORT, a trigger's COMMIT),
// which is why the transaction is watched rather than assumed.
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

// "The transaction ended in the trigger": a trigger's COMMIT or ROLLBACK. After a COMMIT the
// rows copied so far are committed.
constexpr int endedInTrigger = 3609;

bool isError(const std::exception_ptr &failure, int number)
{
    try {
        std::rethrow_exception(failure);
    } catch (const db::Error &error) {
        return std::any_of(error.records().cbegin(), error.records().cend(),
                           [&](const db::Diagnostic &d) { return d.nativeError == number; });
    } catch (...) {
        return false;
    }
}

QString serverText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const db::Error &error) {
        return db::failureText(error);
    } catch (...) {
        return {};
    }
}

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

    if (plan_.copiedTargetTables().isEmpty())
        return;
    DatabaseLink &conBS = connections_.target();
    watch_ = TransactionWatch::choose(conBS);
    if (watch_->seesOnlyTheCount())
        op_.appendLog(QStringLiteral("注意：服务器不提供事务编号（CURRENT_TRANSACTION_ID() 或 "
                                     "sys.dm_tran_current_transaction），导入只能以 @@TRANCOUNT "
                                     "核对事务：触发器中先 COMMIT 再 BEGIN TRANSACTION 时无法发现"));
    if (connections_.cancelRequested())
        throw ExecutionCancelled {};
    try {
        if (!eachTableCommits())
            beginTransaction();
        runBatches(PlannedKind::Copy);
        if (!eachTableCommits())
            commitTransaction();
    } catch (...) {
        settle(std::current_exception());
        throw;
    }
}

void Execution::beginTransaction()
{
    inTransaction_.clear();
    connections_.target().runToTheEnd(beginStatement);
    transactionOpen_ = true;
    watch_->opened(connections_.target());
}

// Throws TransactionLost where the server has ended or replaced the run's transaction.
void Execution::requireIntact()
{
    if (!watch_->intact(connections_.target())) {
        transactionLost_ = true;
        throw TransactionLost {};
    }
}

// A cancel that came before the commit rolls the transaction back; one that comes while the
// commit runs does not stop it, so the run knows which of the two happened. A COMMIT that fails
// or loses its connection may still have committed: settle() finds out which.
void Execution::commitTransaction()
{
    if (connections_.cancelRequested())
        throw ExecutionCancelled {};
    // The copy before it has just found the transaction intact (copy()).
    DatabaseLink &conBS = connections_.target();
    try {
        conBS.runToTheEnd(commitStatement);
    } catch (...) {
        commitFailed_ = true;
        throw;
    }
    transactionOpen_ = false;
    inTransaction_.clear();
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

// Whether the transaction open on the session is still the one the run began, or the session
// cannot even say.
Execution::Session Execution::sessionNow()
{
    if (commitFailed_)
        return Session::Unreadable;
    if (transactionLost_)
        return Session::TransactionEnded;
    try {
        return watch_->intact(connections_.target()) ? Session::TransactionIntact
                                                     : Session::TransactionEnded;
    } catch (const std::exception &error) {
        qCWarning(lcExecution).noquote() << "the transaction could not be read:"
                                         << db::failureText(error);
        return Session::Unreadable;
    }
}

// Never throws. Ends the run's transaction, finds what each table it copied into holds now, and
// puts back the identity values of the tables rolled back, and only those.
void Execution::settle(const std::exception_ptr &failure)
{
    if (!transactionOpen_ && !commitFailed_)
        return;
    TransactionEnding ending;
    const Session session = sessionNow();
    if (session == Session::TransactionIntact) {
        rollBackRun();
        for (const CountedTable &table : inTransaction_)
            ending.tables << SettledTable {table, std::nullopt, TableFate::RolledBack};
    } else {
        settleEndedTransaction(failure, session, ending);
    }
    transactionOpen_ = false;
    inTransaction_.clear();
    DatabaseLink &conBS = connections_.target();
    const IdentitySeeds::Report report
        = seeds_.putBack(conBS, seeds_.readLeft(conBS), ending.rolledBackTables());
    rollbackLines_ = report.restored + report.warnings;
    for (const QString &warning : report.warnings)
        qCWarning(lcExecution).noquote() << warning;
    ending_ = ending;
}

// The server ended the transaction, or the session can no longer say (a COMMIT that failed, a
// connection lost): each table is counted, on a new connection where the session cannot answer,
// and told by its counts before and after its copy. Where those cannot tell, the server's
// documented rollback is believed only where no COMMIT was sent and nothing else can have ended
// the transaction: an ordinary error under XACT_ABORT that left no transaction open, or a
// session lost with the transaction open. Never after a trigger ended it (3609), after the watch
// found it replaced, or after a COMMIT.
void Execution::settleEndedTransaction(const std::exception_ptr &failure, Session session,
                                       TransactionEnding &ending)
{
    ending.how = commitFailed_ ? TransactionEnding::How::CommitFailed
                               : TransactionEnding::How::EndedOnTheServer;
    ending.why = serverText(failure);
    bool serverRolledBack = false;
    if (session == Session::Unreadable) {
        serverRolledBack = !commitFailed_ && !isError(failure, endedInTrigger);
        try {
            connections_.open(Connections::Side::Target,
                              {request_.sqlAddress, request_.userNo, request_.password,
                               request_.bsDbName});
        } catch (const std::exception &error) {
            ending.uncounted = db::failureText(error);
        }
    } else {
        DatabaseLink &conBS = connections_.target();
        try {
            // A transaction open now is not the run's (a trigger began it): it holds rows the run
            // copied after the server ended its own, and goes the way the run's own would have.
            const bool noTransactionLeft = conBS.runToTheEnd(QStringLiteral("SELECT @@TRANCOUNT"))
                                               .value(0)
                                               .value(0)
                == QLatin1String("0");
            serverRolledBack
                = noTransactionLeft && !transactionLost_ && !isError(failure, endedInTrigger);
            conBS.runToTheEnd(rollbackStatement);
            conBS.runToTheEnd(xactAbortOffStatement);
        } catch (const std::exception &error) {
            qCWarning(lcExecution).noquote() << "ending the session's transaction failed:"
                                             << db::failureText(error);
        }
    }
    DatabaseLink &counting = connections_.target();
    for (const CountedTable &table : inTransaction_) {
        SettledTable settled {table, std::nullopt, TableFate::Undecided};
        if (ending.uncounted.isEmpty()) {
            try {
                settled.now = counting.queryInteger(table.countQuery);
                settled.fate = fateOf(table, *settled.now);
            } catch (const std::exception &error) {
                ending.uncounted = db::failureText(error);
            }
        }
        ending.tables << settled;
    }
    shareTheTransactionsFate(ending.tables);
    for (SettledTable &settled : ending.tables) {
        if (settled.fate == TableFate::Undecided && serverRolledBack)
            settled.fate = TableFate::RolledBack;
        if (settled.fate == TableFate::Committed && !committed_.contains(settled.counts.table))
            committed_ << settled.counts.table;
    }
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
    if (eachTableCommits())
        beginTransaction();
    // Just before its own copy, in the run's transaction: what the table holds, and the identity
    // values it has drawn, another program's inserts during the earlier copies included.
    auto counted = std::find_if(inTransaction_.begin(), inTransaction_.end(),
                                [&](const CountedTable &t) { return t.table == batch.targetTable; });
    if (counted == inTransaction_.end()) {
        inTransaction_ << CountedTable {batch.targetTable, batch.rowCountQuery,
                                        conBS.queryInteger(batch.rowCountQuery), std::nullopt};
        counted = std::prev(inTransaction_.end());
    }
    counted->written.reset();
    seeds_.readBeforeCopy(conBS, batch.targetTable);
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
    const qint64 rowsAfter = conBS.queryInteger(batch.rowCountQuery);
    counted->written = rowsAfter;
    std::optional<CopyComparison> comparison;
    if (request_.verifyCopies) {
        comparison = compareCopy(conBS, batch, plan_.sourceDatabase);
        if (comparison->outcome == CopyComparison::Outcome::Agreed)
            line += QStringLiteral("，") + comparison->text;
    }
    op_.appendLog(line);
    if (comparison)
        for (const QString &note : comparison->notes)
            op_.appendLog(note);
    if (const std::optional<QString> check = rowCheckLine(batch.targetTable, copied, rowsAfter))
        op_.appendLog(*check);
    // After the copy and its comparison: neither a trigger nor a failure the comparison met has
    // ended the transaction the next copy would run in.
    requireIntact();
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
    if (eachTableCommits())
        commitTransaction();
}

QString Execution::targetStateText() const
{
    QString text;
    const bool endingRolledBackAll = !ending_ || ending_->everyTableRolledBack();
    if (!eachTableCommits()) {
        if (!ending_)
            text = QStringLiteral("复制还没有开始，BS数据库各表的数据没有改动。");
        else if (endingRolledBackAll)
            text = QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同。");
        else
            text = ending_->lines().join(u'\n');
    } else {
        const QString inFlight = endingRolledBackAll
            ? QStringLiteral("每表单独提交：出错或取消时正在复制的表已回滚，")
            : QStringLiteral("每表单独提交：") + ending_->lines().join(u'\n') + u'\n';
        text = committed_.isEmpty()
            ? inFlight + QStringLiteral("没有表被改动。")
            : inFlight + QStringLiteral("此前导入的表已提交，保持导入后的内容：")
                + committed_.join(QStringLiteral("、"));
    }
    if (!rollbackLines_.isEmpty())
        text += u'\n' + rollbackLines_.join(u'\n');
    return text;
}

QString Execution::failureOutcomeWords() const
{
    if (ending_ && !ending_->everyTableRolledBack())
        return ending_->outcomeWords();
    if (!eachTableCommits())
        return ending_ ? ending_->outcomeWords()
                       : QStringLiteral("复制还没有开始，BS数据库各表的数据没有改动");
    return committed_.isEmpty() ? QStringLiteral("正在复制的表已回滚，没有表被改动")
                                : QStringLiteral("此前导入的表已提交，目标数据库只导入了一部分");
}

void Execution::logEnd(const QString &outcome)
{
    if (ending_ && (!eachTableCommits() || !ending_->everyTableRolledBack())) {
        for (const QString &line : ending_->lines())
            op_.appendLog(line);
    } else if (!eachTableCommits() && !copied_.isEmpty()) {
        QStringList tables;
        for (const CopiedTable &table : copied_)
            tables << table.table + u' '
                    + (table.rows ? QString::number(*table.rows) + QStringLiteral(" 行")
                                  : QStringLiteral("行数未知"));
        op_.appendLog(QStringLiteral("已提交：") + tables.join(QStringLiteral("、")));
    }
    for (const QString &line : rollbackLines_)
        op_.appendLog(line);
    op_.appendLog(
        summaryLine(int(copied_.size()), rowsCopied_, tablesWithoutCount_, runTime_.elapsed(),
                    outcome));
}

} // namespace qkq
