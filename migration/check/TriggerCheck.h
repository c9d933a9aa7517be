#pragma once

// Triggers on the target tables the copies fill: they may add, change or refuse rows as the copy
// writes them, so each table with enabled triggers is a warning naming them. One query on the
// target; a server that cannot list triggers gives no warning.

#include "Finding.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

QList<Finding> triggerWarnings(DatabaseLink &conBS, const RunPlan &plan);

} // namespace qkq
