#pragma once

// Copies one SQLite database into another page by page with SQLite's online backup, reporting
// progress as it goes. Used by BACKUP (a session's attached database into a backup file) and
// RESTORE (a backup file into a session's attached database, so that every connection that has
// the file open sees the restored content).

#include "Sqlite.h"

#include <functional>
#include <string>

namespace tdslite::engine {

struct PageCopyResult
{
    long long pages = 0;
    long long pageSize = 0;
    double seconds = 0;
};

// `progress` receives the percentage copied after each chunk of pages, ending at 100.
// Throws SqliteError (with the destination's error) when the copy fails; SQLITE_BUSY or
// SQLITE_LOCKED when another connection holds a lock the copy needs.
PageCopyResult copyPages(sqlite3 *source, const std::string &sourceSchema, sqlite3 *destination,
                         const std::string &destinationSchema,
                         const std::function<void(int percent)> &progress);

} // namespace tdslite::engine
