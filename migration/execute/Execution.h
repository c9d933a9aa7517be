#pragma once

// Executes a run's plan on the target connection. By default the whole run is one transaction:
// the schema batches commit first, each on its own (their ALTER, held to the end, would lock out
// even readers that take no locks), then every copy runs inside one transaction under
// SET XACT_ABORT ON, which commits once, after the last copy; any failure or a cancel rolls it
// all back and puts back the identity values the copies moved. On request each batch commits on
// its own instead, and a failure keeps the tables copied before it. Before each category it asks
// the operator whether the category is still wanted (unticking a later one skips it); between
// batches it stops on a cancel. Progress, status texts and the run log go to the operator.
// The transaction is watched, not assumed (TransactionWatch): where the server ended it before
// the run's own COMMIT or ROLLBACK, or the COMMIT failed, the run stops at once and says what
// each table holds, counted, never that all was rolled back unless it saw it.

#include "IdentitySeeds.h"
#include "TransactionEnding.h"
#include "TransactionWatch.h"
#include "migration/plan/RunPlan.h"

#include <QElapsedTimer>
#include <QSet>

#include <exception>

namespace qkq {

class Connections;
class Operator;

// Thrown between batches once the run has been cancelled.
struct ExecutionCancelled
{
};

// Thrown when a copy's comparison with its source found a difference or could not be made: the
// operator's text says which, naming the table.
struct CopyNotConfirmed : std::exception
{
    explicit CopyNotConfirmed(QString text) : text(std::move(text)) { }
    const char *what() const noexcept override { return "the copy was not confirmed"; }
    QString text;
};

// Thrown when the watch finds that the run's transaction is no longer the one it opened.
struct TransactionLost : std::exception
{
    const char *what() const noexcept override { return "the run's transaction has ended"; }
};

class Execution
{
public:
    Execution(Operator &op, Connections &connections, const RunPlan &plan,
              const RunRequest &request);

    // Throws the first failure, or ExecutionCancelled, once the target is back as it was
    // (as it was after the last committed table, with each table committing on its own).
    void run();
    // The lines that end the run log: what was committed or rolled back, and the summary with
    // how the run ended.
    void logEnd(const QString &outcome);
    // What the operator is told with the outcome of a failed or cancelled run: what BS holds now.
    QString targetStateText() const;
    // A few words for the record's last line on what a failed run left in BS.
    QString failureOutcomeWords() const;

private:
    // 每表单独提交: each copy commits on its own, as the plan says.
    bool eachTableCommits() const { return plan_.commitMode == CommitMode::EachTable; }
    void runBatches(PlannedKind kind);
    bool stillWanted(const Category *category);
    void runBatch(const PlannedBatch &batch);
    void copy(const PlannedBatch &batch);
    void finishStep(const QString &statusText);
    void beginTransaction();
    void commitTransaction();
    void rollBackRun();
    void requireIntact();
    enum class Session { TransactionIntact, TransactionEnded, Unreadable };
    Session sessionNow();
    void settle(const std::exception_ptr &failure);
    void settleEndedTransaction(const std::exception_ptr &failure, Session session,
                                TransactionEnding &ending);

    Operator &op_;
    Connections &connections_;
    const RunPlan &plan_;
    const RunRequest &request_;

    int finishedSteps_ = 0;
    int totalSteps_ = 0;
    QSet<const PlannedBatch *> finished_;
    QSet<const Category *> skipped_;
    bool transactionOpen_ = false;
    bool commitFailed_ = false; // the COMMIT was sent and did not answer success
    bool transactionLost_ = false; // the watch found the transaction ended or replaced
    std::optional<TransactionWatch> watch_;
    IdentitySeeds seeds_;
    QList<CountedTable> inTransaction_; // the tables the open transaction has copied into
    std::optional<TransactionEnding> ending_; // how the last transaction ended, if not committed
    QStringList rollbackLines_; // identity values put back, and warnings of those not
    struct CopiedTable
    {
        QString table;
        db::RowCount rows;
    };
    QList<CopiedTable> copied_; // in order; with one transaction, committed only at the end
    QStringList committed_; // the tables whose copies have committed
    int tablesWithoutCount_ = 0;
    qint64 rowsCopied_ = 0;
    QElapsedTimer runTime_;
};

} // namespace qkq
