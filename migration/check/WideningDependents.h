#pragma once

// What stops a widening of the plan: ALTER COLUMN fails (5074) where the column is in a primary
// key, in any index while it is char or nchar, in statistics made by CREATE STATISTICS, or is
// referenced by a schema-bound view or function. The widening runs after the backup and before
// any copy, so the check names each such object before the confirmation. A widening of a varchar
// or nvarchar column in another index is allowed and no finding. Each kind is read with its own
// query: a catalogue view the server lacks costs only that kind, named as not checked.

#include "Check.h"
#include "Finding.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

QList<Finding> wideningDependentFindings(DatabaseLink &conBS, const RunPlan &plan,
                                         const Catalogues &catalogues);

} // namespace qkq
