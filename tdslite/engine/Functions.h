#pragma once

// Functions and the collation the engine registers on every connection, so that conversions,
// checks and comparisons run per row inside SQLite.
//
// A function that fails reports "tdslite:<number>:<a|s>:<text>" as its SQLite error; the
// session turns it back into the server's error (a: the error stops the batch, s: only the
// statement). decodeFunctionError reads it.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tdslite::engine {

inline constexpr const char *kCollation = "tdsci";

// Identity values of one INSERT, owned by the session and handed to the functions by address.
struct IdentityCounter
{
    std::optional<std::int64_t> current; // last value issued or stored; none for a new table
    bool currentUnused = false; // a reseed of an unused table: the next row takes `current`
    std::int64_t seed = 1;
    std::int64_t increment = 1;
    std::optional<std::int64_t> lastValue; // last value inserted, for SCOPE_IDENTITY()
    bool changed = false;
};

// Connection-wide state the functions read: set by the session before each statement.
struct FunctionContext
{
    IdentityCounter *identity = nullptr;
    bool duplicateIgnored = false; // an IGNORE_DUP_KEY index dropped a row of the statement
};

void registerFunctions(sqlite3 *db, FunctionContext *context);

struct FunctionError
{
    int number = 0;
    bool abortsBatch = false;
    std::string text;
};
std::optional<FunctionError> decodeFunctionError(const std::string &sqliteMessage);

// Current local time as datetime text.
std::string currentDateTime();

} // namespace tdslite::engine
