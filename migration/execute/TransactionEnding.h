#pragma once

// What the run's transaction left in BS once it ended otherwise than by a COMMIT that
// succeeded: the words for the operator, the run log and the record. "Rolled back" is said of a
// table only where the run saw its own ROLLBACK end the transaction, or the table's counts show
// it; a table the server may have committed is named as such.

#include "TableFate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qkq {

struct SettledTable
{
    CountedTable counts;
    // Empty where the run's own ROLLBACK ended the transaction; else the rows counted after
    // the transaction ended, or empty where they could not be counted.
    std::optional<qint64> now;
    TableFate fate = TableFate::RolledBack;
};

// The tables of one transaction share its fate: it committed or rolled back as a whole. Where
// the counts of some tables tell it and none contradict them, a table the counts cannot tell is
// given that fate too; the last table is given "committed" only by its own counts, since a
// trigger that ran COMMIT and BEGIN TRANSACTION in its copy may have left its later rows in a
// transaction of their own.
void shareTheTransactionsFate(QList<SettledTable> &tables);

struct TransactionEnding
{
    enum class How {
        RolledBackByTheRun, // the run's ROLLBACK ended the transaction it opened
        EndedOnTheServer, // a trigger, a deadlock or an error ended it first
        CommitFailed, // the COMMIT failed or its connection was lost: it may have committed
    };
    How how = How::RolledBackByTheRun;
    QString why; // what ended it, where the run knows: the server's text
    QList<SettledTable> tables; // in the order they were copied
    QString uncounted; // why the tables could not be counted, where they could not

    bool everyTableRolledBack() const;
    QStringList rolledBackTables() const;
    // The lines for the operator and the run log: one line when every table was rolled back,
    // else what each table holds now.
    QStringList lines() const;
    // A few words for the record's last line.
    QString outcomeWords() const;
};

} // namespace qkq
