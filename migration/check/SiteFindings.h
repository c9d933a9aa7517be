#pragma once

// The check's look at the server around the two databases: who else uses them, and whether the
// target's log and data files have room for the run.

#include "Finding.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

// otherSessionFindings, logRoomFindings and dataRoomFindings, with the server's version and the
// login's VIEW SERVER STATE read once for all. Nothing when the plan changes nothing. Read-only.
QList<Finding> siteFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan);

} // namespace qkq
