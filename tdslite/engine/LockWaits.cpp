// Waiting for another session's lock as the server does: until SET LOCK_TIMEOUT's time has
// passed (1222; by default it never passes), the client cancels, or the wait closes a cycle of
// waits and this session is the deadlock's victim (1205, its transaction rolled back).
//
// SQLite calls the busy handler while another connection holds the file lock a statement needs;
// the handler records the wait in the LockTable, where the views and the other sessions see it.
// A transaction that has read a database is never sent to the busy handler for its write lock
// (SQLite would deadlock if the holder then committed), so retryWriteLock waits for it itself,
// and the holder's commit, which must wait for this session's read to end, makes this session
// the victim.

#include "EngineSession.h"

#include <thread>

namespace tdslite::engine {

namespace {

// Short enough that a released lock is taken at once, long enough to cost nothing while waiting.
constexpr std::chrono::milliseconds kLockPoll {10};

} // namespace

void EngineSession::installLockWaits()
{
    sqlite3_busy_handler(
        connection_->handle(),
        [](void *self, int) -> int { return static_cast<EngineSession *>(self)->keepWaiting(); },
        this);
}

int EngineSession::keepWaiting()
{
    int databaseId = askedLock_.databaseId;
    if (databaseId == 0) {
        const auto entry = databases_.find(database_);
        databaseId = entry ? entry->id : 0;
    }
    // SQLite lets a connection that already reads the database wait only where no deadlock can
    // follow; should it wait here all the same, the holder's commit must still see the read.
    const bool holdsRead = !askedLock_.schema.empty()
        && sqlite3_txn_state(connection_->handle(), askedLock_.schema.c_str()) == SQLITE_TXN_READ;
    if (auto end = lockWaitVerdict(databaseId, askedLock_.objectId, askedLock_.mode, holdsRead)) {
        lockWaitEnd_ = end;
        return 0;
    }
    std::this_thread::sleep_for(kLockPoll);
    return 1;
}

std::optional<EngineSession::LockWaitEnd> EngineSession::lockWaitVerdict(int databaseId,
                                                                         std::int64_t objectId,
                                                                         const std::string &mode,
                                                                         bool holdsRead)
{
    waitingForLock_ = true;
    const LockWait wait = locks_.waitFor(sessionId_, databaseId, objectId, mode, holdsRead);
    if (wait.victim)
        return LockWaitEnd::Deadlocked;
    if (sink_ && sink_->cancelRequested())
        return LockWaitEnd::Cancelled;
    if (lockTimeoutMs_ >= 0
        && std::chrono::steady_clock::now() - wait.since
            >= std::chrono::milliseconds(lockTimeoutMs_))
        return LockWaitEnd::TimedOut;
    return std::nullopt;
}

void EngineSession::endLockWait(LockWaitEnd end)
{
    waitingForLock_ = false;
    locks_.waitEnded(sessionId_);
    switch (end) {
    case LockWaitEnd::TimedOut:
        throw Failure(1222, "Lock request time out period exceeded.");
    case LockWaitEnd::Cancelled:
        throw Cancelled {};
    case LockWaitEnd::Deadlocked:
        throw Failure(1205,
                      "Transaction (Process ID " + std::to_string(sessionId_)
                          + ") was deadlocked on lock resources with another process and has "
                            "been chosen as the deadlock victim. Rerun the transaction.",
                      FailureScope::Transaction, 13, 45);
    }
    throw Failure(1222, "Lock request time out period exceeded.");
}

void EngineSession::retryWriteLock(const std::string &schema, int databaseId)
{
    const std::string touch
        = "UPDATE " + quoteIdentifier(schema) + ".__tds_database SET id = id WHERE 0";
    for (;;) {
        try {
            connection_->execute(touch);
            if (std::exchange(waitingForLock_, false))
                locks_.waitEnded(sessionId_);
            return;
        } catch (const SqliteError &e) {
            const bool holdsRead
                = sqlite3_txn_state(connection_->handle(), schema.c_str()) == SQLITE_TXN_READ;
            if ((e.code() & 0xFF) != SQLITE_BUSY || lockWaitEnd_ || !holdsRead)
                rethrowSqlite(e);
            if (auto end = lockWaitVerdict(databaseId, 0, askedLock_.mode, holdsRead))
                endLockWait(*end);
            std::this_thread::sleep_for(kLockPoll);
        }
    }
}

void EngineSession::willLock(int databaseId, const std::string &schema, std::int64_t objectId,
                             const std::string &mode)
{
    askedLock_ = {databaseId, schema, objectId, mode};
}

void EngineSession::statementLocksEnded()
{
    if (std::exchange(waitingForLock_, false))
        locks_.waitEnded(sessionId_);
    if (sqlite3_get_autocommit(connection_->handle()))
        locks_.releaseAll(sessionId_);
}

} // namespace tdslite::engine
