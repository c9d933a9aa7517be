#pragma once

// A database's compatibility level: the server version's own until ALTER DATABASE … SET
// COMPATIBILITY_LEVEL records another in the database's file (so a backup carries it along).

#include "Sqlite.h"

#include "backend/ServerVersion.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tdslite::engine::compatibility {

// The level recorded in the attached database `schema`; nullopt when none was set.
std::optional<int> recorded(Connection &connection, const std::string &schema);
// The same for a database file no session needs attached.
std::optional<int> recordedInFile(const std::filesystem::path &file);
void record(Connection &connection, const std::string &schema, int level);

// The level the database has on a server of `version`. A recorded level the version does not
// accept (the files were written under another version) is brought to the nearest one it does,
// as attaching a database to a newer server raises a level below its lowest.
int effective(std::optional<int> recorded, const ServerVersion &version);

// Throws Failure 15048 unless `version` accepts `level`.
void requireValid(int level, const ServerVersion &version);

} // namespace tdslite::engine::compatibility
