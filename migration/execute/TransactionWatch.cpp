#include "TransactionWatch.h"

#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

// Each way's query gives the transaction's number (empty where the way has none) and
// @@TRANCOUNT.
const auto byTransactionId
    = QStringLiteral("SELECT CONVERT(varchar(20), CURRENT_TRANSACTION_ID()), @@TRANCOUNT");
const auto byCurrentTransactionView
    = QStringLiteral("SELECT CONVERT(varchar(20), transaction_id), @@TRANCOUNT "
                     "FROM sys.dm_tran_current_transaction");
const auto byTranCount = QStringLiteral("SELECT '', @@TRANCOUNT");

} // namespace

TransactionWatch TransactionWatch::choose(DatabaseLink &target)
{
    for (const Way way : {Way::TransactionId, Way::CurrentTransactionView}) {
        TransactionWatch watch(way);
        try {
            if (!target.runToTheEnd(watch.query()).value(0).value(0).isEmpty())
                return watch;
        } catch (const std::exception &) {
            // A server before 2016 has no CURRENT_TRANSACTION_ID(); a login without VIEW SERVER
            // STATE may not read the view. The next way is tried.
        }
    }
    return TransactionWatch(Way::TranCountOnly);
}

QString TransactionWatch::query() const
{
    switch (way_) {
    case Way::TransactionId:
        return byTransactionId;
    case Way::CurrentTransactionView:
        return byCurrentTransactionView;
    case Way::TranCountOnly:
        return byTranCount;
    }
    Q_UNREACHABLE();
}

void TransactionWatch::opened(DatabaseLink &target)
{
    number_ = target.runToTheEnd(query()).value(0).value(0);
}

bool TransactionWatch::intact(DatabaseLink &target) const
{
    const QStringList row = target.runToTheEnd(query()).value(0);
    return row.value(1) == QStringLiteral("1") && row.value(0) == number_;
}

} // namespace qkq
