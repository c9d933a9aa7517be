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
        connection_.executeToTheEnd(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (...) { }
}

// A cancel that came before the commit rolls the batch back; one that comes while it runs does not
// stop it, so a copy is either wholly committed or wholly rolled back, and the run knows which.
void Transaction::commit()
{
    connection_.refuseIfCancelled();
    connection_.executeToTheEnd(QStringLiteral("COMMIT TRANSACTION"));
    open_ = false;
}

IdentityInsertOff::IdentityInsertOff(Connection &connection, const QString &table)
    : connection_(connection),
      statement_(QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" OFF"))
{ }

IdentityInsertOff::~IdentityInsertOff()
{
    if (!armed_ || !connection_.isOpen())
        return;
    try {
        connection_.executeToTheEnd(statement_);
    } catch (...) { }
}

} // namespace qkq::db
