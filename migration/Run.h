#pragma once

// The Start button's work: open both connections, ask the operator to confirm the direction,
// run every ticked category's steps in catalogue order, and report the end.

#include "Category.h"
#include "Operator.h"

namespace qkq {

class Connections;

enum class RunOutcome { Finished, SourceConnectFailed, TargetConnectFailed, Cancelled, CopyFailed };

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue);

} // namespace qkq
