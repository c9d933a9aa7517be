#pragma once

// Whether the login may back up the target, asked before the run when the plan holds a backup:
// a login without the right makes the backup, and so the run, stop before anything changes.

#include "migration/check/Finding.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

// A warning when the server answers that the login may not back up the plan's target, or
// cannot say; nothing when it may, or when the plan holds no backup. Read-only.
QList<Finding> backupRightFindings(DatabaseLink &target, const RunPlan &plan);

} // namespace qkq
