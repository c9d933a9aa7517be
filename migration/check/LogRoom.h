#pragma once

// Whether the target's log can hold the run: the log it needs, estimated from the pages of the
// rows the copies delete and insert, against the room its log files have now and may grow into.
// The whole run as one transaction holds every copy's log until its commit; each table committing
// on its own under SIMPLE recovery lets the log be reused after each commit, so only the largest
// copy must fit; under FULL or BULK_LOGGED the log is kept until the next log backup, so all must.

#include "Finding.h"
#include "ServerStateRight.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

// Every page of a row written to the log costs about this many pages of log: the row's image in
// its log record, the records' own headers and index entries (about as much again for narrow
// rows), and the space the server reserves so that a rollback can always be logged.
inline constexpr int kLogPagesPerDataPage = 3;

// A warning with both figures (needed, room) and what to do, chosen by the plan's commit mode and
// the recovery model, when the run may not fit (ticking 每表单独提交 is advised only where it is
// not ticked and the largest copy alone is known to fit); one line saying the server cannot tell
// where it cannot; one naming what was not checked when a view is missing or refused. Nothing when
// the log has room, or the plan copies nothing. The disk's free space is read only where the login
// holds VIEW SERVER STATE. The pages in use in both databases' data files bound the tables' pages:
// where the log has room for that bound, the tables are not measured one by one. Read-only.
QList<Finding> logRoomFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                               const ServerStateRight &right);

} // namespace qkq
