#pragma once

// The baseline: a plain sqlite3 connection on a copy of a target database file with a copy of
// the source database file ATTACHed, running ordinary SQLite statements and nothing else.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

class DirectSqlite
{
public:
    // The source is attached as schema "src"; both schemas use synchronous = NORMAL, as the
    // engine's attached databases do, so both sides pay for the same syncs.
    DirectSqlite(const std::filesystem::path &target, const std::filesystem::path &source);
    ~DirectSqlite();
    DirectSqlite(const DirectSqlite &) = delete;
    DirectSqlite &operator=(const DirectSqlite &) = delete;

    void execute(const std::string &sql);
    std::int64_t scalar(const std::string &sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

private:
    sqlite3 *db_ = nullptr;
};

} // namespace bench
