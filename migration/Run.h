#pragma once

// The three jobs a person can start: a run (开始导入), a check (检查) and a preview (SQL…). Each
// works on the request read when its button was pressed and on one plan made from it:
//
//   request → connections → catalogues and probe → plan → check and counts → confirmation
//   → execution
//
// The check and the execution know nothing of each other; this is where they are put in order.
// A job runs to its end on the calling thread; RunThread runs it on a thread of its own.

#include "migration/check/Finding.h"
#include "migration/check/RowCounts.h"
#include "migration/operator/Operator.h"
#include "migration/plan/RunPlan.h"

#include <optional>

namespace qkq {

class Connections;

enum class JobKind { Run, Check, Preview };

enum class RunOutcome {
    Finished, // a run copied every planned category; a check found no error; a preview shown
    SourceConnectFailed,
    TargetConnectFailed,
    Declined, // the operator answered Cancel to a confirmation
    Cancelled, // stopped through Connections::cancel()
    CopyFailed, // a batch, or the probe of a preview, failed
    Refused, // the check found an error; nothing was changed
    BackupFailed, // the backup of the target before the first change failed; nothing was changed
};

struct JobResult
{
    RunOutcome outcome = RunOutcome::Finished;
    RunPlan plan; // empty when the job ended before planning
    QList<Finding> findings; // a run's or a check's
    QList<TableRowCount> counts; // a run's or a check's: what each target table holds and gets
    QString failure; // the server's text when a preview's probe failed
    QString report; // what a check or a preview showed the operator
    QString targetState; // after a failed run: a few words on what BS holds now
};

// What the operator is shown while a cancel is carried out: the server rolls back the whole run,
// or with each table committing on its own, the copy in flight.
QString cancellingStatus(bool commitEachTable);

// The fields and ticks as they stand now, for a job to start on.
RunRequest requestFrom(const Operator &op, const Catalogue &catalogue);

JobResult runJob(JobKind kind, const RunRequest &request, Operator &op, Connections &connections,
                 const Catalogue &catalogue);

// The jobs on the operator's fields and ticks as they stand now, on the calling thread.
RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue);
JobResult checkOnly(Operator &op, Connections &connections, const Catalogue &catalogue);
JobResult previewRun(Operator &op, Connections &connections, const Catalogue &catalogue);

} // namespace qkq
