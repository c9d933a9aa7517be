// BEGIN, COMMIT and ROLLBACK TRANSACTION: the user's transaction is one SQLite transaction,
// nested BEGINs only count, and the client hears of each change of state.

#include "EngineSession.h"

#include <utility>

namespace tdslite::engine {

void EngineSession::execute(const sql::BeginTransaction &)
{
    if (trancount_ == 0) {
        connection_->execute("BEGIN");
        transactionDescriptor_ = nextDescriptor_++;
        sink_->transactionChanged(TransactionEvent::Began, transactionDescriptor_);
    }
    ++trancount_;
    done(std::nullopt);
}

void EngineSession::execute(const sql::CommitTransaction &)
{
    if (trancount_ == 0)
        throw Failure(3902,
                      "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (trancount_ == 1) {
        try {
            connection_->execute("COMMIT");
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
        usedIdentities_.forget();
        // A statement's own transaction, committed in its trigger, was never announced.
        if (!std::exchange(statementTransaction_, false))
            sink_->transactionChanged(TransactionEvent::Committed, transactionDescriptor_);
    }
    --trancount_;
    done(std::nullopt);
}

void EngineSession::execute(const sql::RollbackTransaction &)
{
    if (trancount_ == 0)
        throw Failure(3903,
                      "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    rollbackUserTransaction();
    done(std::nullopt);
}

} // namespace tdslite::engine

namespace tdslite::engine {

// The descriptor the client heard of is the transaction's number too; a statement outside a user
// transaction runs in one of its own, which takes the next number as the server's would.
std::int64_t EngineSession::currentTransactionId()
{
    if (trancount_ > 0)
        return static_cast<std::int64_t>(transactionDescriptor_);
    return static_cast<std::int64_t>(nextDescriptor_++);
}

} // namespace tdslite::engine
