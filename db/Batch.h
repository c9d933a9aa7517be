#pragma once

// A batch for the target: an ordered list of statements run one at a time on one connection.
// Drivers disagree on how a multi-statement command reports an error in a later statement, so
// statements are never joined into one command.

#include <QString>
#include <QStringList>

namespace qkq::db {

class Connection;

struct Batch
{
    QStringList statements;
    // The statement that switches IDENTITY_INSERT off again, for batches that switch it on;
    // empty otherwise. runBatch runs it on every path out of the batch.
    QString identityInsertOff;
};

// Runs the batch as one transaction: all of it takes effect, or none of it (the transaction is
// rolled back when a statement fails or the connection breaks). Throws the first db::Error.
void runBatch(Connection &connection, const Batch &batch);

} // namespace qkq::db
