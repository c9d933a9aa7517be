#pragma once

// The database files one session's SQLite connection has attached, under schema names db1,
// db2, ... SQLite holds at most ten at a time, while the server may hold any number: a file is
// attached on first use (inside a transaction too) and, when all slots are taken, the least
// recently used file that neither the running statement nor the open transaction has touched
// is detached to make room.

#include "DatabaseRegistry.h"
#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <string>

namespace tdslite::engine {

class AttachedDatabases
{
public:
    explicit AttachedDatabases(Connection &connection);

    // The schema name under which `entry` is attached, attaching it first when needed.
    std::string schemaFor(const DatabaseEntry &entry);
    // Files used from now on belong to a new statement; those of the previous one may go.
    void beginStatement();
    // Detaches `name` (before the database is dropped).
    void forget(const std::string &name);

private:
    struct Attachment
    {
        std::string schema;
        int databaseId = 0;
        std::uint64_t lastUse = 0;
    };
    using Entries = std::map<std::string, Attachment>; // by case-folded database name

    void detach(Entries::iterator it);
    void makeRoom();
    bool evictable(const Attachment &attachment) const;

    Connection &connection_;
    Entries attached_;
    std::uint64_t useClock_ = 0;
    std::uint64_t statementStart_ = 0; // uses after this belong to the running statement
    int nextSchema_ = 1;
};

} // namespace tdslite::engine
