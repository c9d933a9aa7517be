#pragma once

// One ODBC connection to SQL Server and the statements run on it. Not thread-safe: one thread
// uses a connection at a time. Every failure is thrown as db::Error.

#include "OdbcHandle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qkq::db {

class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects without ever prompting. A previous connection is closed first.
    void open(const QString &odbcConnectionString, int loginTimeoutSeconds);
    void close() noexcept;
    bool isOpen() const { return connected_; }

    // Runs one statement and drains every result it produces, so that an error raised by any
    // part of it is thrown here and the connection is ready for the next statement.
    void execute(const QString &statement);
    // Runs the statements one at a time, in order; stops at the first that fails.
    void executeAll(const QStringList &statements);
    // The number of rows of the query's first result set; its values are not read.
    qint64 countRows(const QString &query);
    // The rows of the query's first result set, every value as text; NULL is a null QString.
    QList<QStringList> queryRows(const QString &query);

private:
    // Runs the query and hands each row of its first result set to onRow, which may read the
    // row's values with SQLGetData.
    void forEachRow(const QString &query,
                    const std::function<void(SQLHSTMT statement, SQLSMALLINT columns)> &onRow);
    OdbcHandle newStatement();
    void requireOpen() const;

    OdbcHandle environment_;
    OdbcHandle connection_;
    bool connected_ = false;
};

} // namespace qkq::db
