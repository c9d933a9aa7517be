#pragma once

// Catalogue views whose rows the engine works out when a statement names them: a database's
// files with their sizes, the rows and pages each table holds, the server's sessions, the disk
// under the data folder, and the session's own connection.

#include "Catalogue.h"
#include "DatabaseRegistry.h"
#include "LockTable.h"
#include "ServerConditions.h"
#include "SessionRegistry.h"

#include <functional>
#include <vector>

#include <optional>
#include <string>

namespace tdslite::engine::stateviews {

// sys.database_files, sys.partitions and sys.allocation_units of `entry`, attached as
// `sqlSchema`; nullopt for other names. The log's size and max_size come from `conditions`.
std::optional<TableMeta> databaseView(Connection &connection, const std::string &schemaPart,
                                      const std::string &name, const DatabaseEntry &entry,
                                      const std::string &sqlSchema,
                                      const ServerConditions &conditions);

// The 8-KB pages of a database file in use: the data file's SQLite pages less its free list,
// and the log's rollback journal (0 between transactions).
std::int64_t dataPagesUsed(Connection &connection, const std::string &sqlSchema);
std::int64_t logPagesUsed(const DatabaseEntry &entry);

// The session views over `sessions`; `databaseId` gives a database's id by name.
// sys.dm_exec_sessions has database_id when `withDatabaseId` (SQL Server 2012 on).
TableMeta execSessions(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       bool withDatabaseId);
// sys.sysprocesses: one row per session (tdslite runs no parallel execution contexts), its
// names blank-padded as nchar(128), `blocked` and the wait's type, time and resource from
// `waits`.
TableMeta sysprocesses(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       const std::vector<LockWait> &waits);
// sys.dm_exec_requests: a row for each session running a batch, suspended while it waits for a
// lock, with the session that holds it.
TableMeta execRequests(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       const std::vector<LockWait> &waits);
// sys.dm_tran_locks: each user session's shared lock on its current database (master's are not
// shown), the tables each holds locked for writing, and the lock each waits for where its table
// is known.
TableMeta tranLocks(const std::vector<SessionRow> &sessions,
                    const std::function<int(const std::string &)> &databaseId,
                    const std::vector<HeldLock> &held, const std::vector<LockWait> &waits);

// sys.dm_os_volume_stats(database_id, file_id): the disk holding the data folder, whose files
// are both the data file and the log; no row for a file that does not exist.
TableMeta volumeStats(const DatabaseEntry *entry, std::int64_t fileId);

// sys.dm_exec_connections: the calling session's connection only (tdslite has no VIEW SERVER
// STATE to grant), which never encrypts.
// sys.dm_tran_current_transaction: the one row of the session's transaction, numbered as
// CURRENT_TRANSACTION_ID() numbers it.
TableMeta currentTransaction(std::int64_t transactionId);
TableMeta connections(int sessionId);

} // namespace tdslite::engine::stateviews
