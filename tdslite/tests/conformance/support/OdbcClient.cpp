/*
 * Wraps ODBC handles for the tests: OdbcConnection allocates an environment and a connection
 * handle, connects with a driver connection string, and keeps the connect-time diagnostics whether
 * or not the login worked. OdbcStatement allocates a statement on a connection's handle, runs
 * batches, reports counts and column descriptions, and fetches every row as UTF-16 text, with NULL
 * kept distinct from an empty string. Strings cross to ODBC as SQLWCHAR, on the basis that both
 * are 16-bit units. A statement borrows its connection's handle, so it must be destroyed before
 * that connection.
 */
#include "OdbcClient.h"

#include <stdexcept>

namespace tdslite::testing {

namespace {

// Casts away const because the wide ODBC entry points take non-const pointers; callers pass
// SQL_NTS, so the string's own terminator marks the end.
SQLWCHAR *wide(const std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.c_str()));
}

std::u16string fromWide(const SQLWCHAR *text, std::size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text), length);
}

// Doubling each closing brace keeps a ';' or '}' inside a password or database name from ending
// the attribute early: a}b becomes {a}}b}.
std::u16string braced(const std::u16string &value)
{
    std::u16string out = u"{";
    for (char16_t c : value) {
        out += c;
        if (c == u'}')
            out += u'}';
    }
    return out + u"}";
}

} // namespace

// The port digits are ASCII, so widening each char to char16_t gives the same text; extra lands
// after the final ';' and can add or repeat attributes.
std::u16string connectionString(std::uint16_t port, const std::u16string &login,
                                const std::u16string &password, const std::u16string &database,
                                const std::u16string &extra)
{
    std::string p = std::to_string(port);
    return u"DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::u16string(p.begin(), p.end())
        + u";UID=" + login + u";PWD=" + braced(password) + u";DATABASE=" + braced(database)
        + u";TDS_Version=7.4;ClientCharset=UTF-8;" + extra;
}

// Records are numbered from 1, and the loop ends at the first record SQLGetDiagRecW cannot return,
// which also covers a handle that has no diagnostics at all.
std::vector<Diagnostic> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[2048];
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        Diagnostic d;
        // The state buffer holds five characters plus a terminator; zero units are skipped, so a
        // state the driver leaves empty becomes an empty string.
        for (SQLWCHAR c : state)
            if (c)
                d.sqlState += static_cast<char>(c);
        d.nativeError = native;
        d.message = fromWide(message, static_cast<std::size_t>(length));
        out.push_back(std::move(d));
    }
    return out;
}

// Allocation and attribute results are not checked; only the connect result sets connected_.
// Diagnostics are read after a success as well as a failure, so warnings and login errors both
// stay available.
OdbcConnection::OdbcConnection(const std::u16string &connectionString)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // The login timeout is given in seconds, here 10.
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide(connectionString), SQL_NTS, nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    connected_ = SQL_SUCCEEDED(rc);
    connectDiagnostics_ = readDiagnostics(SQL_HANDLE_DBC, dbc_);
}

// Disconnect only after a successful connect; the connection handle is freed before the
// environment that owns it.
OdbcConnection::~OdbcConnection()
{
    if (connected_)
        SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Allocation failure throws instead of leaving a statement with a null handle.
OdbcStatement::OdbcStatement(OdbcConnection &connection)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_)))
        throw std::runtime_error("cannot allocate an ODBC statement");
}

OdbcStatement::~OdbcStatement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

SQLRETURN OdbcStatement::execute(const std::u16string &batch)
{
    return SQLExecDirectW(stmt_, wide(batch), SQL_NTS);
}

SQLRETURN OdbcStatement::moreResults()
{
    return SQLMoreResults(stmt_);
}

SQLRETURN OdbcStatement::cancel()
{
    return SQLCancel(stmt_);
}

SQLLEN OdbcStatement::rowCount()
{
    // The -2 stays if SQLRowCount writes nothing, which keeps it apart from -1, the value ODBC
    // uses for "count not available".
    SQLLEN count = -2;
    SQLRowCount(stmt_, &count);
    return count;
}

SQLSMALLINT OdbcStatement::columnCount()
{
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt_, &count);
    return count;
}

ColumnDescription OdbcStatement::describe(SQLUSMALLINT column)
{
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT nullable = 0;
    ColumnDescription d;
    SQLDescribeColW(stmt_, column, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                    &d.sqlType, &d.size, &d.decimals, &nullable);
    d.name = fromWide(name, static_cast<std::size_t>(nameLength));
    d.nullable = nullable == SQL_NULLABLE;
    return d;
}

// The column count is read once, before the first fetch, and rows are fetched until SQLFetch stops
// succeeding. SQL_SUCCESS_WITH_INFO from SQLGetData means the chunk was truncated, so the inner
// loop reads the same column again until a plain SQL_SUCCESS arrives.
Rows OdbcStatement::fetchAll()
{
    Rows rows;
    SQLSMALLINT columns = columnCount();
    while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
        std::vector<Cell> row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            std::u16string value;
            bool isNull = false;
            for (;;) {
                SQLWCHAR buffer[1024];
                SQLLEN indicator = 0;
                SQLRETURN rc = SQLGetData(stmt_, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
                if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
                    break;
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                // A truncated chunk ends at its terminator, which need not be the last unit.
                std::size_t units
                    = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                    ? std::char_traits<char16_t>::length(reinterpret_cast<char16_t *>(buffer))
                    : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
                // Worked numbers: the buffer is 2048 bytes. An indicator of 10 means the rest
                // fits, giving 10 / 2 = 5 units. An indicator of 3000 does not fit, so the chunk
                // is measured by its terminator, which gives 1023 units.
                value += fromWide(buffer, units);
                if (rc == SQL_SUCCESS)
                    break;
            }
            // An empty optional marks NULL, so a NULL cell and an empty string cell read back
            // differently.
            row.push_back(isNull ? Cell {} : Cell {value});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Diagnostic> OdbcStatement::diagnostics()
{
    return readDiagnostics(SQL_HANDLE_STMT, stmt_);
}

} // namespace tdslite::testing
