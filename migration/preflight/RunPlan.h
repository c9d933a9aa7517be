#pragma once

// The batches a run would send for the categories ticked now, in the order it sends them. Built
// from the catalogue by the same functions the run builds its batches with; the source probe is
// answered by the caller (the real probe on the source connection, for the check and the preview).

#include "migration/Category.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace qkq {

enum class PlannedKind { Schema, Probe, Copy };

struct PlannedBatch
{
    const Category *category = nullptr;
    PlannedKind kind = PlannedKind::Copy;
    const SchemaBatch *schema = nullptr; // Schema only
    const SourceProbe *probe = nullptr; // Probe only
    const Copy *copy = nullptr; // Copy only
    const CopySpec *spec = nullptr; // Copy only: the column list the probe's answer chose
    // Each statement travels to the server as one command; the probe's on the source connection,
    // every other on the target.
    QStringList statements;
};

struct RunPlan
{
    QList<PlannedBatch> batches;
    std::optional<bool> probeFound; // the last probe's answer; empty when none ran
};

using ProbeAnswer = std::function<bool(const SourceProbe &probe)>;

RunPlan planRun(const Catalogue &catalogue, const std::function<bool(CategoryId)> &isTicked,
                const QString &sourceDatabase, const ProbeAnswer &probe);

// The columns one form of a probe-dependent copy has and the other has not, e.g. "HasSend".
QStringList columnsOnlyWhenProbeFound(const Copy &copy);

} // namespace qkq
