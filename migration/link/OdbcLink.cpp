#include "OdbcLink.h"

namespace qkq {

OdbcLink::OdbcLink(int loginTimeoutSeconds) : loginTimeoutSeconds_(loginTimeoutSeconds) { }

void OdbcLink::open(const ConnectionTexts &texts)
{
    connectionString_ = texts.classic;
    connection_.open(texts.odbc, loginTimeoutSeconds_);
}

void OdbcLink::close()
{
    connection_.close();
}

bool OdbcLink::isOpen() const
{
    return connection_.isOpen();
}

QString OdbcLink::connectionString() const
{
    return connectionString_;
}

QList<db::RowCount> OdbcLink::runBatch(const db::Batch &batch)
{
    return db::runBatch(connection_, batch);
}

bool OdbcLink::hasRows(const QString &query)
{
    return connection_.hasRows(query);
}

qint64 OdbcLink::queryInteger(const QString &query)
{
    return connection_.queryInteger(query);
}

void OdbcLink::cancel()
{
    connection_.cancel();
}

QList<QStringList> OdbcLink::queryRows(const QString &query)
{
    return connection_.queryRows(query);
}

} // namespace qkq
