#pragma once

// Triggers on the target tables the copies fill: they may add, change or refuse rows as the copy
// writes them and write to other tables, and the counts of their own statements can reach the
// driver in place of the copy's, so each table with enabled triggers is a warning naming them.
// One query on the target; where the server cannot list triggers, a warning says they were not
// checked.

#include "Finding.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

QList<Finding> triggerWarnings(DatabaseLink &conBS, const RunPlan &plan);

} // namespace qkq
