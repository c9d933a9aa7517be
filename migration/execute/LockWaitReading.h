#pragma once

// Who keeps a statement of the run waiting, read through another connection to the same server
// while the statement runs. The run's own sessions are the other sessions of this process on
// this host (applicationName() and HOST_NAME()); the one waiting is the one with a blocker.

#include <QList>
#include <QString>

#include <optional>

namespace qkq {

class DatabaseLink;

struct LockWaitSighting
{
    enum class Seen {
        Blocked, // a session of the run waits for another session's lock
        NotBlocked, // the run's sessions are visible and none waits for a lock
        OthersUnseen, // the server shows this login no session but its own (no VIEW SERVER STATE)
        Unreadable, // neither view answered
    };
    struct Holder
    {
        QString session;
        QString program;
        QString host;
        QString login;
    };
    Seen seen = Seen::Unreadable;
    // Blocked: one session on SQL Server; some engines name several, one per lock waited on.
    QList<Holder> holders;
    QString waitType;
    std::optional<qint64> waitMilliseconds; // the server's count, where it gives one
    QString serverText; // Unreadable: what the server answered
};

// Reads sys.dm_exec_requests (2005 on) and, where that view is missing (some engines that speak
// the protocol lack it), sys.sysprocesses.blocked from then on; the holders' names come from
// sys.dm_exec_sessions either way. Both need VIEW SERVER STATE to show other sessions.
// Read-only; never throws.
class LockWaitReading
{
public:
    explicit LockWaitReading(DatabaseLink &observer) : observer_(observer) { }

    LockWaitSighting look();
    // The view the last look read, to name in what the operator is told.
    QString viewName() const;

private:
    DatabaseLink &observer_;
    bool requestsMissing_ = false; // refused, while sys.sysprocesses answered
};

} // namespace qkq
