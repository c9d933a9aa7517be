#pragma once

// The check made before anything is deleted, and the preview of the batches a run would send.
// Both only read: one catalogue query per database, and the source probe where a ticked category
// has one. Field texts and ticks are read from the operator once, when called.

#include "Finding.h"
#include "RunPlan.h"
#include "migration/Operator.h"
#include "migration/Run.h"

#include <optional>

namespace qkq {

class Connections;
class DatabaseLink;

struct PreflightReport
{
    RunPlan plan;
    QList<Finding> findings;
};

// The tables whose columns the check reads: the copies' sources on the source side; on the
// target side the copies' targets and the tables the schema batches widen. Each once.
QStringList checkedTables(const RunPlan &plan, bool source);

// On connections already open: conCS on the source database, conBS on the target.
PreflightReport checkPlannedRun(const Operator &op, DatabaseLink &conCS, DatabaseLink &conBS,
                                const Catalogue &catalogue);

// The run's gate, called once both connections are open: errors are shown and refuse the run
// (Refused); warnings are shown and the operator decides (Declined when not). Cancelled, with the
// operator not yet told, when the run was cancelled during the check. Empty when the run may go
// on.
std::optional<RunOutcome> refuseOnFindings(Operator &op, Connections &connections,
                                           const Catalogue &catalogue);

// The check alone, for the 检查 button and --check: opens the connections as a run does.
struct CheckResult
{
    std::optional<RunOutcome> connectFailed; // the operator has been told
    PreflightReport report;
};
CheckResult checkOnly(Operator &op, Connections &connections, const Catalogue &catalogue);
// What the operator reads after a check: a verdict line, then one line per finding.
QString checkReportText(const QList<Finding> &findings);

// The batches a run would send now, for reading. Connects only when a ticked category has a
// source probe, since the probe chooses a copy's column list.
struct Preview
{
    std::optional<RunOutcome> connectFailed;
    QString failure; // the server's text when the probe failed; then there is no text
    RunPlan plan;
    QString text;
};
Preview previewRun(Operator &op, Connections &connections, const Catalogue &catalogue);

} // namespace qkq
