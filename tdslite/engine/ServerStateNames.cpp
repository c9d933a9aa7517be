// What a session resolves about the server itself: its sessions, the current database's files
// and the disk under them, as far as the login may see them.

#include "EngineSession.h"

#include "ServerStateViews.h"
#include "TextCodec.h"

#include "sql/Lexer.h"

namespace tdslite::engine {

namespace {

// sys.dm_os_volume_stats came with SQL Server 2008 R2 Service Pack 1 (10.50.2500).
bool hasVolumeStats(const ServerVersion &version)
{
    return version.major > 10
        || (version.major == 10 && version.minor >= 50 && version.build >= 2500);
}

Failure viewServerStateDenied()
{
    return Failure(300,
                   "VIEW SERVER STATE permission was denied on object 'server', database "
                   "'master'.",
                   FailureScope::Statement, 14);
}

} // namespace

std::optional<TableMeta> EngineSession::serverStateView(const sql::ObjectName &name)
{
    if (!sql::equalsIgnoreCase(name.schema(), "sys"))
        return std::nullopt;
    const std::string &object = name.object();
    if (sql::equalsIgnoreCase(object, "dm_exec_connections"))
        return stateviews::connections(sessionId_);
    if (sql::equalsIgnoreCase(object, "dm_tran_current_transaction")) {
        if (!conditions_.viewServerState)
            throw viewServerStateDenied();
        return stateviews::currentTransaction(currentTransactionId());
    }
    const bool sessionsView = sql::equalsIgnoreCase(object, "dm_exec_sessions");
    const bool requestsView = sql::equalsIgnoreCase(object, "dm_exec_requests");
    const bool locksView = sql::equalsIgnoreCase(object, "dm_tran_locks");
    if (!sessionsView && !requestsView && !locksView
        && !sql::equalsIgnoreCase(object, "sysprocesses"))
        return std::nullopt;
    if (locksView && !conditions_.viewServerState)
        throw viewServerStateDenied();
    // Without VIEW SERVER STATE a login sees its own session only.
    std::vector<SessionRow> visible = sessions_.sessions();
    if (!conditions_.viewServerState)
        std::erase_if(visible, [&](const SessionRow &row) { return row.id != sessionId_; });
    const auto databaseId = [&](const std::string &database) {
        const auto entry = databases_.find(database);
        return entry ? entry->id : 0;
    };
    std::vector<LockWait> waits = locks_.waits();
    if (locksView)
        return stateviews::tranLocks(visible, databaseId, locks_.held(), waits);
    if (requestsView)
        return stateviews::execRequests(visible, databaseId, waits);
    // database_id came with SQL Server 2012.
    return sessionsView ? stateviews::execSessions(visible, databaseId, version_.major >= 11)
                        : stateviews::sysprocesses(visible, databaseId, waits);
}

std::optional<std::vector<std::pair<std::string, std::int64_t>>>
EngineSession::filePropertyValues(const std::string &property)
{
    const auto is = [&](const char *known) { return sql::equalsIgnoreCase(property, known); };
    const auto entry = databases_.find(database_);
    if (!entry)
        return std::nullopt;
    const std::string logName = entry->name + "_log";
    if (is("SpaceUsed")) {
        try {
            return std::vector<std::pair<std::string, std::int64_t>> {
                {entry->name, stateviews::dataPagesUsed(*connection_, schemaFor(*entry))},
                {logName, stateviews::logPagesUsed(*entry)}};
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
    }
    if (is("IsLogFile"))
        return std::vector<std::pair<std::string, std::int64_t>> {{entry->name, 0}, {logName, 1}};
    if (is("IsPrimaryFile"))
        return std::vector<std::pair<std::string, std::int64_t>> {{entry->name, 1}, {logName, 0}};
    if (is("IsReadOnly"))
        return std::vector<std::pair<std::string, std::int64_t>> {{entry->name, 0}, {logName, 0}};
    return std::nullopt;
}

TableMeta EngineSession::resolveTableFunction(const sql::ObjectName &name,
                                              const std::vector<Typed> &arguments)
{
    if (!sql::equalsIgnoreCase(name.schema(), "sys")
        || !sql::equalsIgnoreCase(name.object(), "dm_os_volume_stats"))
        throw errors::notSupported("table-valued functions other than sys.dm_os_volume_stats");
    if (!hasVolumeStats(version_))
        throw errors::invalidObject(name.display());
    if (arguments.size() < 2)
        throw Failure(216,
                      "Parameters were not supplied for the function '" + name.display() + "'.",
                      FailureScope::Compile);
    if (arguments.size() > 2)
        throw Failure(
            8144, "Procedure or function " + name.display() + " has too many arguments specified.",
            FailureScope::Compile);
    std::int64_t values[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        const Typed &argument = arguments[i];
        if (argument.isNull || !argument.constant
            || argument.sql.find_first_not_of("-0123456789") != std::string::npos)
            throw errors::notSupported("sys.dm_os_volume_stats with arguments other than "
                                       "constant integers");
        values[i] = std::stoll(argument.sql);
    }
    if (!conditions_.viewServerState)
        throw viewServerStateDenied();
    std::optional<DatabaseEntry> entry;
    for (const DatabaseEntry &candidate : databases_.all())
        if (candidate.id == values[0])
            entry = candidate;
    return stateviews::volumeStats(entry ? &*entry : nullptr, values[1]);
}

} // namespace tdslite::engine
