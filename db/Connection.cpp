#include "Connection.h"

#include "Error.h"

#include <optional>

namespace qkq::db {
namespace {

// Reads through every remaining result of a statement. The first failure is thrown once the
// statement has been closed, so the connection is free for the next statement either way.
class StatementDrain
{
public:
    explicit StatementDrain(SQLHSTMT statement) : statement_(statement) { }

    void check(SQLRETURN rc)
    {
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            remember(errorFrom(SQL_HANDLE_STMT, statement_,
                               QStringLiteral("The statement failed without a message.")));
            return;
        }
        if (rc == SQL_SUCCESS_WITH_INFO) {
            // Some drivers report a failed statement as a warning carrying an error record.
            for (const Diagnostic &record : readDiagnostics(SQL_HANDLE_STMT, statement_)) {
                if (isFailure(record)) {
                    remember(Error(record.sqlState, record.nativeError,
                                   stripDriverPrefixes(record.message)));
                    return;
                }
            }
        }
    }

    void drain()
    {
        while (!failure_) {
            const SQLRETURN rc = SQLMoreResults(statement_);
            if (rc == SQL_NO_DATA)
                break;
            check(rc);
        }
        SQLFreeStmt(statement_, SQL_CLOSE);
        if (failure_)
            throw *failure_;
    }

    bool failed() const { return failure_.has_value(); }

private:
    void remember(Error error)
    {
        if (!failure_)
            failure_.emplace(std::move(error));
    }

    SQLHSTMT statement_;
    std::optional<Error> failure_;
};

// One value of the current row as text, read in pieces so that any length arrives whole.
QString textValue(SQLHSTMT statement, SQLUSMALLINT column)
{
    constexpr SQLLEN pieceChars = 512;
    SQLWCHAR piece[pieceChars];
    QString value = QStringLiteral(""); // empty, not null: NULL is told apart below
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc
            = SQLGetData(statement, column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA)
            return value;
        if (!succeeded(rc))
            throw errorFrom(SQL_HANDLE_STMT, statement,
                            QStringLiteral("A value of the result could not be read."));
        if (indicator == SQL_NULL_DATA)
            return QString();
        const bool truncated
            = indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof piece - sizeof(SQLWCHAR));
        const SQLLEN chars = truncated ? pieceChars - 1 : indicator / SQLLEN(sizeof(SQLWCHAR));
        value += QString::fromUtf16(reinterpret_cast<const char16_t *>(piece), chars);
        if (rc == SQL_SUCCESS)
            return value;
    }
}

} // namespace

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &odbcConnectionString, int loginTimeoutSeconds)
{
    close();
    OdbcHandle environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    SQLRETURN rc = SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(rc))
        throw errorFrom(SQL_HANDLE_ENV, environment.get(),
                        QStringLiteral("ODBC 3 is not available."));

    OdbcHandle connection(SQL_HANDLE_DBC, environment.get());
    rc = SQLSetConnectAttrW(connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)),
                            0);
    if (!succeeded(rc))
        throw errorFrom(SQL_HANDLE_DBC, connection.get(),
                        QStringLiteral("The login time-out was refused."));

    rc = SQLDriverConnectW(connection.get(), nullptr, wide(odbcConnectionString), SQL_NTS, nullptr,
                           0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc))
        throw errorFrom(SQL_HANDLE_DBC, connection.get(), QStringLiteral("The connection failed."));

    environment_ = std::move(environment);
    connection_ = std::move(connection);
    connected_ = true;
}

void Connection::close() noexcept
{
    if (connected_)
        SQLDisconnect(connection_.get());
    connected_ = false;
    connection_.reset();
    environment_.reset();
}

void Connection::requireOpen() const
{
    if (!connected_)
        throw Error(QStringLiteral("08003"), 0, QStringLiteral("The connection is not open."));
}

OdbcHandle Connection::newStatement()
{
    requireOpen();
    return OdbcHandle(SQL_HANDLE_STMT, connection_.get());
}

void Connection::execute(const QString &statement)
{
    OdbcHandle handle = newStatement();
    StatementDrain drain(handle.get());
    const SQLRETURN rc = SQLExecDirectW(handle.get(), wide(statement), SQL_NTS);
    // A searched DELETE or UPDATE that touched no row answers SQL_NO_DATA; later results may
    // follow.
    if (rc != SQL_NO_DATA)
        drain.check(rc);
    drain.drain();
}

void Connection::executeAll(const QStringList &statements)
{
    for (const QString &statement : statements)
        execute(statement);
}

void Connection::forEachRow(
    const QString &query, const std::function<void(SQLHSTMT statement, SQLSMALLINT columns)> &onRow)
{
    OdbcHandle handle = newStatement();
    StatementDrain drain(handle.get());
    SQLRETURN rc = SQLExecDirectW(handle.get(), wide(query), SQL_NTS);
    if (rc != SQL_NO_DATA) {
        drain.check(rc);
        if (!drain.failed()) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(handle.get(), &columns);
            while (columns > 0) {
                rc = SQLFetch(handle.get());
                if (rc == SQL_NO_DATA)
                    break;
                drain.check(rc);
                if (drain.failed())
                    break;
                onRow(handle.get(), columns);
            }
        }
    }
    drain.drain();
}

qint64 Connection::countRows(const QString &query)
{
    qint64 rows = 0;
    forEachRow(query, [&](SQLHSTMT, SQLSMALLINT) { ++rows; });
    return rows;
}

QList<QStringList> Connection::queryRows(const QString &query)
{
    QList<QStringList> rows;
    forEachRow(query, [&](SQLHSTMT statement, SQLSMALLINT columns) {
        QStringList row;
        for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columns); ++column)
            row << textValue(statement, column);
        rows << row;
    });
    return rows;
}

} // namespace qkq::db
