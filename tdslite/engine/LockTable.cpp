#include "LockTable.h"

#include <algorithm>
#include <set>

namespace tdslite::engine {

void LockTable::hold(int session, int databaseId, std::int64_t objectId, const std::string &mode)
{
    std::lock_guard lock(mutex_);
    for (HeldLock &held : held_) {
        if (held.session == session && held.databaseId == databaseId && held.objectId == objectId) {
            if (mode == "X")
                held.mode = mode;
            return;
        }
    }
    held_.push_back({session, databaseId, objectId, mode});
}

void LockTable::releaseAll(int session)
{
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const HeldLock &held) { return held.session == session; });
}

LockWait LockTable::waitFor(int session, int databaseId, std::int64_t objectId,
                            const std::string &mode, bool holdsRead)
{
    std::lock_guard lock(mutex_);
    LockWait *wait = waitOf(session);
    if (!wait) {
        waits_.push_back({session, databaseId, objectId, mode, std::chrono::steady_clock::now(), 0,
                          holdsRead, false});
        wait = &waits_.back();
    }
    wait->blocker = holderOf(session, databaseId);
    if (wait->blocker == 0) {
        // Nobody else writes there: this session holds a write lock and waits for the readers
        // of its database to let go (a COMMIT, which names no database). A reader waiting for
        // this session's lock can never finish its read.
        for (LockWait &reader : waits_) {
            if (reader.session != session && reader.holdsRead && reader.blocker == session) {
                reader.victim = true;
                wait->blocker = reader.session;
                return *wait;
            }
        }
    }
    std::set<int> seen;
    for (int next = wait->blocker; next != 0 && seen.insert(next).second;) {
        if (next == session) {
            wait->victim = true;
            break;
        }
        const LockWait *behind = waitOf(next);
        next = behind && !behind->victim ? behind->blocker : 0;
    }
    return *wait;
}

void LockTable::waitEnded(int session)
{
    std::lock_guard lock(mutex_);
    std::erase_if(waits_, [&](const LockWait &wait) { return wait.session == session; });
}

std::vector<HeldLock> LockTable::held() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

std::vector<LockWait> LockTable::waits() const
{
    std::lock_guard lock(mutex_);
    return waits_;
}

int LockTable::holderOf(int session, int databaseId) const
{
    int waitingHolder = 0;
    for (const HeldLock &held : held_) {
        if (held.session == session || held.databaseId != databaseId)
            continue;
        const bool waitingHere = std::any_of(waits_.begin(), waits_.end(), [&](const LockWait &w) {
            return w.session == held.session && w.databaseId == databaseId;
        });
        if (!waitingHere)
            return held.session;
        waitingHolder = held.session;
    }
    return waitingHolder;
}

LockWait *LockTable::waitOf(int session)
{
    auto at = std::find_if(waits_.begin(), waits_.end(),
                           [&](const LockWait &wait) { return wait.session == session; });
    return at == waits_.end() ? nullptr : &*at;
}

} // namespace tdslite::engine
