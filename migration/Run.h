#pragma once

// The Start button's work: open both connections, ask the operator to confirm the direction,
// run every ticked category's steps in catalogue order, and report the end.

#include "Category.h"
#include "Operator.h"

namespace qkq {

class Connections;

enum class RunOutcome {
    Finished,
    SourceConnectFailed,
    TargetConnectFailed,
    Declined, // the operator answered Cancel to the confirmation
    Cancelled, // stopped through Connections::cancel()
    CopyFailed,
};

// What the operator is shown while a cancel is carried out: the copy in flight rolls back first.
QString cancellingStatus();

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue);

} // namespace qkq
