#include "DirectSqlite.h"

#include <stdexcept>
#include <strings.h>

namespace bench {
namespace {

// The copied files declare their text columns with the engine's case-insensitive collation.
// The copies compare no text, but SQLite needs the name registered to prepare statements on
// those tables.
int compareIgnoringAsciiCase(void *, int leftLength, const void *left, int rightLength,
                             const void *right)
{
    const int common = leftLength < rightLength ? leftLength : rightLength;
    const int order = strncasecmp(static_cast<const char *>(left), static_cast<const char *>(right),
                                  static_cast<size_t>(common));
    return order != 0 ? order : leftLength - rightLength;
}

} // namespace

DirectSqlite::DirectSqlite(const std::filesystem::path &target, const std::filesystem::path &source)
{
    if (sqlite3_open_v2(target.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("sqlite open " + target.string() + ": " + message);
    }
    sqlite3_create_collation(db_, "tdsci", SQLITE_UTF8, nullptr, compareIgnoringAsciiCase);
    sqlite3_stmt *attach = nullptr;
    sqlite3_prepare_v2(db_, "ATTACH DATABASE ? AS src", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, source.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw std::runtime_error("sqlite attach " + source.string() + ": " + message);
    }
    execute("PRAGMA main.synchronous = NORMAL; PRAGMA src.synchronous = NORMAL");
}

DirectSqlite::~DirectSqlite()
{
    sqlite3_close_v2(db_);
}

void DirectSqlite::execute(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message + "\nin: " + sql.substr(0, 200));
    }
}

std::int64_t DirectSqlite::scalar(const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error("sqlite: " + std::string(sqlite3_errmsg(db_)) + "\nin: " + sql);
    const int rc = sqlite3_step(statement);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW)
        throw std::runtime_error("sqlite: no row from: " + sql);
    return value;
}

std::int64_t DirectSqlite::changes() const
{
    return sqlite3_changes64(db_);
}

} // namespace bench
