#include "Connection.h"

#include "Error.h"
#include "PasswordScrub.h"

#include <optional>

namespace qkq::db {
namespace {

// Reads through every remaining result of a statement. The first failure is thrown once the
// statement has been closed, so the connection is free for the next statement either way.
class StatementDrain
{
public:
    explicit StatementDrain(SQLHSTMT statement, MessageHandler onMessage = {})
        : statement_(statement), onMessage_(std::move(onMessage))
    { }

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
                if (onMessage_)
                    onMessage_(
                        {record.sqlState, record.nativeError, stripDriverPrefixes(record.message)});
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
    MessageHandler onMessage_;
    std::optional<Error> failure_;
};

Error cancelledError()
{
    return Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
}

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
    {
        const std::lock_guard lock(cancelMutex_);
        cancelled_ = false;
    }
    scrub_ = PasswordScrub(odbcConnectionString);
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
        throw scrub_(
            errorFrom(SQL_HANDLE_DBC, connection.get(), QStringLiteral("The connection failed.")));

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

void Connection::cancel()
{
    const std::lock_guard lock(cancelMutex_);
    cancelled_ = true;
    if (inFlight_ != SQL_NULL_HSTMT)
        SQLCancel(inFlight_);
}

bool Connection::cancelRequested() const
{
    const std::lock_guard lock(cancelMutex_);
    return cancelled_;
}

void Connection::refuseIfCancelled() const
{
    if (cancelRequested())
        throw cancelledError();
}

// Makes a statement the one cancel() stops for as long as it runs, or refuses it when a cancel
// came first. Both under one lock, so a cancel is never lost between the check and the start.
class Connection::InFlight
{
public:
    InFlight(Connection &connection, SQLHSTMT statement) : connection_(connection)
    {
        const std::lock_guard lock(connection_.cancelMutex_);
        if (connection_.cancelled_)
            throw cancelledError();
        connection_.inFlight_ = statement;
    }
    ~InFlight()
    {
        const std::lock_guard lock(connection_.cancelMutex_);
        connection_.inFlight_ = SQL_NULL_HSTMT;
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    Connection &connection_;
};

RowCount Connection::run(const QString &statement, Stoppable stoppable,
                         const MessageHandler &onMessage)
{
    MessageHandler scrubbedMessages;
    if (onMessage)
        scrubbedMessages = [&](const Diagnostic &message) {
            onMessage({message.sqlState, message.nativeError, scrub_(message.message)});
        };
    try {
        OdbcHandle handle = newStatement();
        std::optional<InFlight> inFlight;
        if (stoppable == Stoppable::Yes)
            inFlight.emplace(*this, handle.get());
        StatementDrain drain(handle.get(), scrubbedMessages);
        const SQLRETURN rc = SQLExecDirectW(handle.get(), wide(statement), SQL_NTS);
        RowCount rows;
        // A searched DELETE or UPDATE that touched no row answers SQL_NO_DATA; later results may
        // follow.
        if (rc == SQL_NO_DATA) {
            rows = 0;
        } else {
            drain.check(rc);
            SQLLEN count = -1;
            if (!drain.failed() && succeeded(SQLRowCount(handle.get(), &count)) && count >= 0)
                rows = count;
        }
        drain.drain();
        return rows;
    } catch (const Error &error) {
        throw scrub_(error);
    }
}

RowCount Connection::execute(const QString &statement)
{
    return run(statement, Stoppable::Yes);
}

RowCount Connection::execute(const QString &statement, const MessageHandler &onMessage)
{
    return run(statement, Stoppable::Yes, onMessage);
}

void Connection::executeToTheEnd(const QString &statement)
{
    run(statement, Stoppable::No);
}

QList<RowCount> Connection::executeAll(const QStringList &statements)
{
    QList<RowCount> counts;
    for (const QString &statement : statements)
        counts << execute(statement);
    return counts;
}

void Connection::forEachRow(
    const QString &query, const std::function<bool(SQLHSTMT statement, SQLSMALLINT columns)> &onRow,
    Stoppable stoppable)
{
    try {
        OdbcHandle handle = newStatement();
        std::optional<InFlight> inFlight;
        if (stoppable == Stoppable::Yes)
            inFlight.emplace(*this, handle.get());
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
                    if (!onRow(handle.get(), columns)) {
                        // Closing the cursor discards the rest of the result unread.
                        SQLFreeStmt(handle.get(), SQL_CLOSE);
                        return;
                    }
                }
            }
        }
        drain.drain();
    } catch (const Error &error) {
        throw scrub_(error);
    }
}

bool Connection::hasRows(const QString &query)
{
    bool found = false;
    forEachRow(query, [&](SQLHSTMT, SQLSMALLINT) {
        found = true;
        return false;
    });
    return found;
}

QList<QStringList> Connection::allRows(const QString &query, Stoppable stoppable)
{
    QList<QStringList> rows;
    forEachRow(
        query,
        [&](SQLHSTMT statement, SQLSMALLINT columns) {
            QStringList row;
            for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columns); ++column)
                row << textValue(statement, column);
            rows << row;
            return true;
        },
        stoppable);
    return rows;
}

QList<QStringList> Connection::queryRows(const QString &query)
{
    return allRows(query, Stoppable::Yes);
}

QList<QStringList> Connection::queryRowsToTheEnd(const QString &query)
{
    return allRows(query, Stoppable::No);
}

qint64 Connection::queryInteger(const QString &query)
{
    std::optional<qint64> value;
    forEachRow(query, [&](SQLHSTMT statement, SQLSMALLINT) {
        SQLBIGINT number = 0;
        SQLLEN indicator = 0;
        if (!succeeded(SQLGetData(statement, 1, SQL_C_SBIGINT, &number, 0, &indicator)))
            throw errorFrom(SQL_HANDLE_STMT, statement,
                            QStringLiteral("A value of the result could not be read."));
        if (indicator != SQL_NULL_DATA)
            value = number;
        return false;
    });
    if (!value)
        throw Error(QStringLiteral("HY000"), 0,
                    QStringLiteral("The query returned no number: ") + query);
    return *value;
}

} // namespace qkq::db
