#include "Transaction.h"

#include "Connection.h"

namespace qkq::db {

Transaction::Transaction(Connection &connection) : connection_(connection)
{
    connection_.execute(QStringLiteral("BEGIN TRANSACTION"));
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        // The server may already have rolled back (a batch-aborting error); then this fails
        // harmlessly with "no corresponding BEGIN TRANSACTION".
        connection_.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (...) { }
}

void Transaction::commit()
{
    connection_.execute(QStringLiteral("COMMIT TRANSACTION"));
    open_ = false;
}

IdentityInsertOff::IdentityInsertOff(Connection &connection, QString statement)
    : connection_(connection), statement_(std::move(statement))
{ }

IdentityInsertOff::~IdentityInsertOff()
{
    if (!armed_ || !connection_.isOpen())
        return;
    try {
        connection_.execute(statement_);
    } catch (...) { }
}

} // namespace qkq::db
