#pragma once

// Catalogue views whose rows the engine works out when a statement names them: a database's
// files with their sizes, the rows each table holds, and the session's own connection.

#include "Catalogue.h"
#include "DatabaseRegistry.h"

#include <optional>
#include <string>

namespace tdslite::engine::stateviews {

// sys.database_files and sys.partitions of `entry`, attached as `sqlSchema`; nullopt for other
// names.
std::optional<TableMeta> databaseView(Connection &connection, const std::string &schemaPart,
                                      const std::string &name, const DatabaseEntry &entry,
                                      const std::string &sqlSchema);

// sys.dm_exec_connections: the calling session's connection only (tdslite has no VIEW SERVER
// STATE to grant), which never encrypts.
TableMeta connections(int sessionId);

} // namespace tdslite::engine::stateviews
