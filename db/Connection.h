#pragma once

// One ODBC connection to SQL Server and the statements run on it. One thread runs statements on
// a connection at a time; cancel() is the one member any other thread may call. Every failure is
// thrown as db::Error. Every text of the driver or the server, a failure's or a message's, leaves
// this class scrubbed of the connection string's password (see PasswordScrub), so that the
// tool's own texts built from it elsewhere (row counts, the confirmation's numbers) need none.

#include "Batch.h"
#include "OdbcHandle.h"
#include "PasswordScrub.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace qkq::db {

struct Diagnostic;

// Receives each informational record of a statement (a PRINT, BACKUP's "10 percent processed.")
// as the driver hands it over.
using MessageHandler = std::function<void(const Diagnostic &message)>;

class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects without ever prompting. A previous connection is closed first; a cancel() of the
    // previous connection no longer applies. A failure is thrown with every diagnostic record
    // the driver returned, the password of the string masked in each.
    void open(const QString &odbcConnectionString, int loginTimeoutSeconds);
    void close() noexcept;
    bool isOpen() const { return connected_; }

    // Runs one statement and drains every result it produces, so that an error raised by any
    // part of it is thrown here and the connection is ready for the next statement. Returns the
    // row count of the statement's first result.
    RowCount execute(const QString &statement);
    // As execute(), and every informational record of every result goes to onMessage on its way.
    RowCount execute(const QString &statement, const MessageHandler &onMessage);
    // Runs the statements one at a time, in order; stops at the first that fails.
    QList<RowCount> executeAll(const QStringList &statements);
    // Whether the query's first result set has a row; reading stops at the first one.
    bool hasRows(const QString &query);
    // The first column of the query's first row as an integer, e.g. of a COUNT(*).
    qint64 queryInteger(const QString &query);

    // Any thread. Asks the driver to stop the statement in flight (SQLCancel), and refuses
    // every later statement with SQLSTATE HY008 until the next open(), except the ones that end
    // a transaction or undo a session setting (executeToTheEnd).
    void cancel();
    bool cancelRequested() const;
    // Throws HY008 when cancel() has been called.
    void refuseIfCancelled() const;
    // For ROLLBACK, COMMIT and the like: runs even after cancel() and is never stopped by it, so
    // that a cancelled copy always gets its transaction ended.
    void executeToTheEnd(const QString &statement);
    // As executeToTheEnd, for what must follow a rollback whatever stopped the work before it
    // (reading and putting back identity values): the rows of its first result set, as
    // queryRows.
    QList<QStringList> queryRowsToTheEnd(const QString &query);
    // The rows of the query's first result set, every value as text; NULL is a null QString.
    QList<QStringList> queryRows(const QString &query);

private:
    class InFlight;
    enum class Stoppable { Yes, No };
    RowCount run(const QString &statement, Stoppable stoppable,
                 const MessageHandler &onMessage = {});
    // Runs the query and hands each row of its first result set to onRow, which may read the
    // row's values with SQLGetData and returns whether it wants the next row. Rows it does not
    // want are discarded unread.
    void forEachRow(const QString &query,
                    const std::function<bool(SQLHSTMT statement, SQLSMALLINT columns)> &onRow,
                    Stoppable stoppable = Stoppable::Yes);
    QList<QStringList> allRows(const QString &query, Stoppable stoppable);
    OdbcHandle newStatement();
    void requireOpen() const;

    PasswordScrub scrub_;
    OdbcHandle environment_;
    OdbcHandle connection_;
    bool connected_ = false;

    // Guards the two below, which cancel() reads from another thread. Must be locked around
    // SQLCancel too, so that the handle cannot be freed under it.
    mutable std::mutex cancelMutex_;
    SQLHSTMT inFlight_ = SQL_NULL_HSTMT;
    bool cancelled_ = false;
};

} // namespace qkq::db
