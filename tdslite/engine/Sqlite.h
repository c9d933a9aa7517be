#pragma once

// Thin RAII over the SQLite C API: a connection, a prepared statement, and the error they
// throw. Not thread-safe: each session owns its connection.

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tdslite::engine {

class SqliteError : public std::runtime_error
{
public:
    SqliteError(int code, const std::string &message) : std::runtime_error(message), code_(code) { }
    int code() const { return code_; } // extended result code
private:
    int code_;
};

class Connection
{
public:
    explicit Connection(const std::string &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    // Runs one or more statements that return no rows.
    void execute(const std::string &sql);
    // Throws the connection's last error.
    [[noreturn]] void fail() const;

private:
    sqlite3 *db_ = nullptr;
};

class Statement
{
public:
    Statement(const Connection &connection, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, const std::string &value);
    Statement &bindNull(int index);
    // True while a row is available; throws SqliteError on failure.
    bool step();
    void reset();

    sqlite3_stmt *handle() const { return statement_; }
    int columnCount() const { return sqlite3_column_count(statement_); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const;

private:
    const Connection &connection_;
    sqlite3_stmt *statement_ = nullptr;
};

// Quotes an identifier for SQLite: "na""me".
std::string quoteIdentifier(std::string_view name);
// Quotes a text literal for SQLite: 'it''s'.
std::string quoteLiteral(std::string_view text);

} // namespace tdslite::engine
