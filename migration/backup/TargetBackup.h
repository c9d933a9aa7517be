#pragma once

// Takes the plan's backup of the target: after the confirmation and before the first batch that
// changes the target, on its own and outside any transaction. Its progress (the server's STATS
// messages) is the operator's activity text; the file the server wrote, and how much, go to the
// run log. A backup that fails or is cancelled stops the run with nothing changed.

#include "migration/plan/RunPlan.h"

#include <optional>

namespace qkq {

class Connections;
class Operator;

enum class BackupStop {
    Failed, // the server refused or could not write the backup; the operator has been told why
    Cancelled, // cancelled while the server wrote it; the operator has been told of the file
};

// Why the run must stop, the operator told; nothing when the backup was written or the plan
// holds none.
std::optional<BackupStop> backUpTarget(Operator &op, Connections &connections, const RunPlan &plan);

} // namespace qkq
