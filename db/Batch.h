#pragma once

// A batch for the target: an ordered list of statements run one at a time on one connection.
// Drivers disagree on how a multi-statement command reports an error in a later statement, so
// statements are never joined into one command.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qkq::db {

class Connection;

// The driver's row count of a statement (SQLRowCount); nothing where the driver gave none.
using RowCount = std::optional<qint64>;

struct Batch
{
    QStringList statements;
    // The statement that switches IDENTITY_INSERT off again, for batches that switch it on;
    // empty otherwise. runBatch runs it on every path out of the batch.
    QString identityInsertOff;
};

// Runs the batch as one transaction: all of it takes effect, or none of it (the transaction is
// rolled back when a statement fails, the connection breaks or the batch is cancelled). Throws
// the first db::Error. Returns the driver's row count of each statement, in order.
QList<RowCount> runBatch(Connection &connection, const Batch &batch);

} // namespace qkq::db
