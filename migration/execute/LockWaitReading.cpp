/*
 * Builds two queries that list the run's other sessions with their blockers, and turns the rows of
 * either into one LockWaitSighting. Both queries return the same six columns in the same order:
 * blocker session, its program, host and login, then wait type and wait time. Because of this,
 * sightingOf reads either result by position. look asks sys.dm_exec_requests until it fails once
 * and sys.sysprocesses then answers; from then on only sys.sysprocesses is asked, and viewName
 * follows the same flag.
 */
#include "LockWaitReading.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/ConnectionString.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>

namespace qkq {
namespace {

// Each running request of the run's other sessions, the blocked ones first.
QString requestsQuery()
{
    // Rows come blocked first and longest wait first, so the first blocked row sightingOf meets is
    // the longest wait. A missing host name counts as empty on both sides of the comparison.
    return QStringLiteral(
               "SELECT r.blocking_session_id, b.program_name, b.host_name, b.login_name, "
               "r.wait_type, r.wait_time "
               "FROM sys.dm_exec_requests r "
               "JOIN sys.dm_exec_sessions s ON s.session_id = r.session_id "
               "LEFT JOIN sys.dm_exec_sessions b ON b.session_id = r.blocking_session_id "
               "WHERE r.session_id <> @@SPID AND ISNULL(s.program_name, N'') = %1 "
               "AND ISNULL(s.host_name, N'') = ISNULL(HOST_NAME(), N'') "
               "ORDER BY CASE WHEN r.blocking_session_id <> 0 THEN 0 ELSE 1 END, "
               "r.wait_time DESC")
        .arg(db::unicodeLiteral(applicationName()));
}

// The same from the older view, which lists idle sessions too and, on some engines, repeats a
// session's row once for each lock it waits on.
QString processesQuery()
{
    // p.blocked is 0 for a session that waits for no one, and the column order of requestsQuery is
    // kept so one reader serves both.
    return QStringLiteral(
               "SELECT p.blocked, b.program_name, b.host_name, b.login_name, p.lastwaittype, "
               "p.waittime "
               "FROM sys.sysprocesses p "
               "LEFT JOIN sys.dm_exec_sessions b ON b.session_id = p.blocked "
               "WHERE p.spid <> @@SPID AND p.program_name = %1 "
               "AND p.hostname = ISNULL(HOST_NAME(), N'') "
               "ORDER BY CASE WHEN p.blocked <> 0 THEN 0 ELSE 1 END, p.waittime DESC")
        .arg(db::unicodeLiteral(applicationName()));
}

LockWaitSighting unreadable(const std::exception &error)
{
    LockWaitSighting sighting;
    sighting.seen = LockWaitSighting::Seen::Unreadable;
    sighting.serverText = db::failureText(error);
    return sighting;
}

// A blocker column that is empty or "0" after trimming means the row's session waits for no other
// session.
bool isBlocked(const QStringList &row)
{
    const QString blocker = row.value(0).trimmed();
    return !blocker.isEmpty() && blocker != QLatin1String("0");
}

LockWaitSighting sightingOf(const QList<QStringList> &rows)
{
    LockWaitSighting sighting;
    // No row at all is taken as the login seeing no other session; the observer's own session is
    // already left out by @@SPID.
    if (rows.isEmpty()) {
        sighting.seen = LockWaitSighting::Seen::OthersUnseen;
        return sighting;
    }
    sighting.seen = LockWaitSighting::Seen::NotBlocked;
    for (const QStringList &row : rows) {
        if (!isBlocked(row))
            continue;
        const QString session = row.value(0).trimmed();
        // Wait type and time come only from the first blocked row. A wait time that is not a
        // positive number leaves waitMilliseconds empty, so the watch falls back to its own timer.
        if (sighting.seen != LockWaitSighting::Seen::Blocked) {
            sighting.seen = LockWaitSighting::Seen::Blocked;
            sighting.waitType = row.value(4).trimmed();
            bool numeric = false;
            const qint64 waited = row.value(5).trimmed().toLongLong(&numeric);
            if (numeric && waited > 0)
                sighting.waitMilliseconds = waited;
        }
        // Holders are kept once per blocker session: three sysprocesses rows blocked by session 57
        // give one holder, 57.
        const bool named = std::any_of(
            sighting.holders.cbegin(), sighting.holders.cend(),
            [&](const LockWaitSighting::Holder &holder) { return holder.session == session; });
        if (!named)
            sighting.holders << LockWaitSighting::Holder {
                session, row.value(1).trimmed(), row.value(2).trimmed(), row.value(3).trimmed()};
    }
    return sighting;
}

} // namespace

LockWaitSighting LockWaitReading::look()
{
    if (!requestsMissing_) {
        try {
            return sightingOf(observer_.queryRows(requestsQuery()));
        } catch (const std::exception &error) {
            // Engines without the view answer with numbers of their own, not always 208: the
            // older view is tried whatever the refusal, and kept once it answers.
            const LockWaitSighting refused = unreadable(error);
            try {
                const LockWaitSighting sighting = sightingOf(observer_.queryRows(processesQuery()));
                // Set only after sys.sysprocesses answered, so a look where both views fail leaves
                // the next look trying sys.dm_exec_requests again.
                requestsMissing_ = true;
                return sighting;
            } catch (const std::exception &) {
                return refused;
            }
        }
    }
    // Once the flag is set, sys.dm_exec_requests is not tried again by this reading.
    try {
        return sightingOf(observer_.queryRows(processesQuery()));
    } catch (const std::exception &error) {
        return unreadable(error);
    }
}

QString LockWaitReading::viewName() const
{
    return requestsMissing_ ? QStringLiteral("sys.sysprocesses")
                            : QStringLiteral("sys.dm_exec_requests");
}

} // namespace qkq
