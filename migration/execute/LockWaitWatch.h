#pragma once

// A statement of the run that waits for another program's lock never waits in silence: while it
// runs past a few seconds, another connection to the same server reads who keeps it waiting, and
// the operator's status and log (and so the record and the headless output) name the table, the
// program holding the lock (program, host, login, session) and how long it has waited. The
// statement goes on by itself once the lock is released; a cancel stops it as before.

#include "db/Batch.h"

#include <QList>

#include <functional>

namespace qkq {

class DatabaseLink;
class Operator;
struct PlannedBatch;

// Runs `send` (the batch's one call on the target link) on a thread of its own while the calling
// thread, the job's, watches it through `observer`, a link that is idle meanwhile, and talks to
// `op`. Only one thread uses the target link at a time: this one waits for it. Returns what
// `send` returned and throws what it threw.
QList<db::RowCount> runWatchingLocks(Operator &op, DatabaseLink &observer,
                                     const PlannedBatch &batch,
                                     const std::function<QList<db::RowCount>()> &send);

} // namespace qkq
