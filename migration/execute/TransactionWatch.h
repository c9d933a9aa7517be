#pragma once

// Whether the run's transaction is still the one the run opened. The server can end it without
// the run asking: a trigger's COMMIT (which commits the rows copied so far), its ROLLBACK, a
// deadlock or any error under XACT_ABORT. The statements after that run in autocommit, or in a
// transaction a trigger began anew, and would commit one by one. The run reads the transaction's
// number when it opens it and compares it at each step: CURRENT_TRANSACTION_ID() from SQL Server
// 2016, sys.dm_tran_current_transaction (VIEW SERVER STATE) before that, and where neither can be
// read, @@TRANCOUNT alone, which misses a trigger that runs COMMIT and then BEGIN TRANSACTION.

#include <QString>

namespace qkq {

class DatabaseLink;

class TransactionWatch
{
public:
    // Chooses the first way the server answers. Call it outside any transaction: a way the
    // server lacks fails there without harm.
    static TransactionWatch choose(DatabaseLink &target);

    // Notes the transaction open now as the run's own. Throws what the server said.
    void opened(DatabaseLink &target);
    // Whether the run's own transaction is still the one open, and open only once. Throws what
    // the server said; a caller takes a failed read as a transaction it cannot vouch for.
    bool intact(DatabaseLink &target) const;
    // Whether only @@TRANCOUNT can be read, which misses a COMMIT followed by a new BEGIN.
    bool seesOnlyTheCount() const { return way_ == Way::TranCountOnly; }

private:
    enum class Way { TransactionId, CurrentTransactionView, TranCountOnly };
    explicit TransactionWatch(Way way) : way_(way) { }
    QString query() const;

    Way way_;
    QString number_;
};

} // namespace qkq
