#pragma once

// The locks the server's sessions hold and wait for, as sys.dm_tran_locks, sys.dm_exec_requests
// and sys.sysprocesses show them, and the waits-for graph a deadlock is found in.
//
// SQLite locks a whole database file, so a session writing a database keeps every other writer
// of it waiting. The table records the tables each session has changed inside its transaction,
// which the views show as the server shows its object locks, and who waits for whom. Any
// session's thread may call any member.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine {

struct HeldLock
{
    int session = 0;
    int databaseId = 0;
    std::int64_t objectId = 0;
    std::string mode; // "IX" for a table whose rows the session changes, "X" for one it alters
};

struct LockWait
{
    int session = 0;
    int databaseId = 0;
    std::int64_t objectId = 0; // 0 when the wait is for the database before its table is known
    std::string mode;
    std::chrono::steady_clock::time_point since;
    int blocker = 0; // 0 while no session is known to hold what it waits for
    // The waiter has read the database inside its transaction, which the holder's commit must
    // wait for: a commit of the blocker then closes a cycle.
    bool holdsRead = false;
    bool victim = false;
};

class LockTable
{
public:
    // Idempotent; a stronger mode replaces a weaker one.
    void hold(int session, int databaseId, std::int64_t objectId, const std::string &mode);
    // At the end of the session's transaction (or of a statement run outside one).
    void releaseAll(int session);

    // Starts or refreshes the session's wait for a lock in `databaseId` (0 when not known) and
    // names who holds it.
    // Returns the wait as it stands, with `victim` set when this wait closes a cycle of waits
    // (the session must give up with 1205) or another session's wait chose it.
    LockWait waitFor(int session, int databaseId, std::int64_t objectId, const std::string &mode,
                     bool holdsRead);
    void waitEnded(int session);

    std::vector<HeldLock> held() const;
    std::vector<LockWait> waits() const;

private:
    // The session other than `session` that holds a lock in the database, preferring one that
    // is not itself waiting there; 0 when there is none. Must be locked.
    int holderOf(int session, int databaseId) const;
    // Must be locked.
    LockWait *waitOf(int session);

    mutable std::mutex mutex_;
    std::vector<HeldLock> held_;
    std::vector<LockWait> waits_;
};

} // namespace tdslite::engine
