#pragma once

// A thin test client over unixODBC's wide functions and the FreeTDS driver: the same calls the
// tool's own database layer makes, with every diagnostic record kept for the assertions.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::testing {

struct Diagnostic
{
    std::string sqlState;
    std::int32_t nativeError = 0;
    std::u16string message;
};

struct ColumnDescription
{
    std::u16string name;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT decimals = 0;
    bool nullable = false;
};

using Cell = std::optional<std::u16string>;
using Rows = std::vector<std::vector<Cell>>;

std::u16string connectionString(std::uint16_t port, const std::u16string &login,
                                const std::u16string &password, const std::u16string &database,
                                const std::u16string &extra = u"");

class OdbcStatement;

class OdbcConnection
{
public:
    explicit OdbcConnection(const std::u16string &connectionString);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    bool connected() const { return connected_; }
    const std::vector<Diagnostic> &connectDiagnostics() const { return connectDiagnostics_; }
    SQLHDBC handle() const { return dbc_; }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::vector<Diagnostic> connectDiagnostics_;
};

class OdbcStatement
{
public:
    explicit OdbcStatement(OdbcConnection &connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    SQLRETURN execute(const std::u16string &batch);
    SQLRETURN moreResults();
    SQLRETURN cancel();
    SQLLEN rowCount();
    SQLSMALLINT columnCount();
    ColumnDescription describe(SQLUSMALLINT column);
    // Every remaining row of the current result, each value read as UTF-16 text.
    Rows fetchAll();
    std::vector<Diagnostic> diagnostics();

private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

std::vector<Diagnostic> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

} // namespace tdslite::testing
