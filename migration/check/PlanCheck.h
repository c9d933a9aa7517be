#pragma once

// Checks a run's planned batches against the two databases' catalogues: what the copies read and
// write exists, identity columns are handled as each copy's shape needs, no NOT NULL column is
// left without a value, text columns are wide enough, and the login holds the rights it needs.
// Touches no database.

#include "Finding.h"
#include "SchemaSnapshot.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

struct DatabaseSide
{
    QString name; // as typed by the operator
    SchemaSnapshot schema;
};

// Every finding, each once. `target` is the target as it stands before the run; the schema
// batches' widenings are applied to a copy of it on the way.
QList<Finding> checkPlan(const RunPlan &plan, const DatabaseSide &source,
                         const DatabaseSide &target);

} // namespace qkq
