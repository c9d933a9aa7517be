#include "Batch.h"

#include "Connection.h"
#include "Transaction.h"

#include <optional>

namespace qkq::db {

QList<RowCount> runBatch(Connection &connection, const Batch &batch)
{
    // Declared before the transaction so that it runs after the rollback, outside the
    // transaction that a failed statement may have doomed.
    std::optional<IdentityInsertOff> identityOff;
    if (!batch.identityInsertOff.isEmpty())
        identityOff.emplace(connection, batch.identityInsertOff);

    Transaction transaction(connection);
    const QList<RowCount> counts = connection.executeAll(batch.statements);
    transaction.commit();
    if (identityOff && !batch.statements.isEmpty()
        && batch.statements.last() == batch.identityInsertOff)
        identityOff->dismiss();
    return counts;
}

} // namespace qkq::db
