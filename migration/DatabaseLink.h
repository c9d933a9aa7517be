#pragma once

// What the run needs of one of its two connections. The real one speaks ODBC (OdbcLink); tests
// put a fake in its place. Failures are thrown: db::Error for anything the server or driver said.

#include "db/Batch.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

struct ConnectionTexts
{
    QString classic; // the form shown to support staff; never handed to a driver
    QString odbc; // what the driver receives
};

class DatabaseLink
{
public:
    virtual ~DatabaseLink() = default;

    virtual void open(const ConnectionTexts &texts) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The classic connection string of the last open, for support; empty before the first.
    virtual QString connectionString() const = 0;

    // One transaction: all of the batch or nothing (see db::runBatch).
    virtual void runBatch(const db::Batch &batch) = 0;
    virtual qint64 countRows(const QString &query) = 0;
    // The rows of a query, values as text and NULL as a null QString (see db::Connection).
    virtual QList<QStringList> queryRows(const QString &query) = 0;
};

} // namespace qkq
