#pragma once

// The Start button's work: open both connections, ask the operator to confirm the direction,
// check what the ticked categories need of both databases (refusing on an error, asking on a
// warning), run every ticked category's steps in catalogue order, and report the end.

#include "Category.h"
#include "Operator.h"

#include <optional>

namespace qkq {

class Connections;

enum class RunOutcome {
    Finished,
    SourceConnectFailed,
    TargetConnectFailed,
    Declined, // the operator answered Cancel to the confirmation
    Cancelled, // stopped through Connections::cancel()
    CopyFailed,
    Refused, // the check before the first delete found an error; nothing was changed
};

// What the operator is shown while a cancel is carried out: the copy in flight rolls back first.
QString cancellingStatus();

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue);

// Opens both connections as a run's first steps do. The outcome when one of them failed and the
// operator has been told.
std::optional<RunOutcome> openBothConnections(Operator &op, Connections &connections);

} // namespace qkq
