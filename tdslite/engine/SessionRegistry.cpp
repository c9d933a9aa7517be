#include "SessionRegistry.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

constexpr int kFirstInternalId = 1;
constexpr int kFirstClientId = 51;

} // namespace

int SessionRegistry::enter(SessionRow session)
{
    std::lock_guard lock(mutex_);
    int id = session.internal ? kFirstInternalId : kFirstClientId;
    auto at = std::lower_bound(sessions_.begin(), sessions_.end(), id,
                               [](const SessionRow &row, int value) { return row.id < value; });
    while (at != sessions_.end() && at->id == id) {
        ++id;
        ++at;
    }
    session.id = id;
    sessions_.insert(at, std::move(session));
    return id;
}

void SessionRegistry::leave(int id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const SessionRow &row) { return row.id == id; });
}

void SessionRegistry::moveTo(int id, const std::string &database)
{
    std::lock_guard lock(mutex_);
    for (SessionRow &row : sessions_)
        if (row.id == id)
            row.database = database;
}

void SessionRegistry::setRunning(int id, bool running)
{
    std::lock_guard lock(mutex_);
    for (SessionRow &row : sessions_)
        if (row.id == id)
            row.running = running;
}

void SessionRegistry::setCommand(int id, const std::string &command)
{
    std::lock_guard lock(mutex_);
    for (SessionRow &row : sessions_)
        if (row.id == id)
            row.command = command;
}

std::vector<SessionRow> SessionRegistry::sessions() const
{
    std::lock_guard lock(mutex_);
    return sessions_;
}

} // namespace tdslite::engine
