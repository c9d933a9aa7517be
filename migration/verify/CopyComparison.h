#pragma once

// Every value a copy wrote, compared with its source before the run commits: what the target
// table now holds against what the copy's own select list gives from the source (the same items,
// filter and constants), converted to the target's column types and collations, on the server,
// with no row coming to the client. Call it on the target connection right after the copy,
// inside the run's transaction: it only reads, and raises no error of its own (every conversion
// is guarded), so under SET XACT_ABORT ON only a failure of the server or the catalogue can end
// the transaction, and that is reported as Impossible, never as an agreement.

#include <QString>
#include <QStringList>

namespace qkq {

class DatabaseLink;
struct PlannedBatch;

struct CopyComparison
{
    enum class Outcome {
        Agreed, // text: the few words for the copy's log line
        Differs, // text: the error for the operator, naming table, columns, counts and keys
        Impossible, // text: what could not be read or run, with the server's text
    };
    Outcome outcome = Outcome::Impossible;
    QString text;
    // Agreed: a line each for the log and the record, the rows whose values the insert changed
    // in a column the check foresaw, e.g. "Park_MonthTariff.Charge：3 行按目标类型舍入".
    QStringList notes;
};

// `batch` is a Copy batch of the plan; `sourceDatabase` the database its copy read.
CopyComparison compareCopy(DatabaseLink &target, const PlannedBatch &batch,
                           const QString &sourceDatabase);

} // namespace qkq
