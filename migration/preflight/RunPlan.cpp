#include "RunPlan.h"

#include "migration/CopyBatch.h"

#include <algorithm>

namespace qkq {

RunPlan planRun(const Catalogue &catalogue, const std::function<bool(CategoryId)> &isTicked,
                const QString &sourceDatabase, const ProbeAnswer &probe)
{
    RunPlan plan;
    // As in the run, one answer stands for the whole run until the next probe.
    bool probeFound = false;
    for (const Category &category : catalogue) {
        if (!isTicked(category.id))
            continue;
        for (const CopyStep &step : category.steps) {
            PlannedBatch batch;
            batch.category = &category;
            if (const auto *schema = std::get_if<SchemaBatch>(&step.action)) {
                batch.kind = PlannedKind::Schema;
                batch.schema = schema;
                batch.statements = schema->statements;
            } else if (const auto *sourceProbe = std::get_if<SourceProbe>(&step.action)) {
                batch.kind = PlannedKind::Probe;
                batch.probe = sourceProbe;
                batch.statements = {sourceProbe->query};
                probeFound = probe(*sourceProbe);
                plan.probeFound = probeFound;
            } else {
                const Copy &copy = std::get<Copy>(step.action);
                batch.kind = PlannedKind::Copy;
                batch.copy = &copy;
                batch.spec = &chosenSpec(copy, probeFound);
                batch.statements = copyBatch(*batch.spec, sourceDatabase).statements;
            }
            plan.batches << batch;
        }
    }
    return plan;
}

QStringList columnsOnlyWhenProbeFound(const Copy &copy)
{
    QStringList extra;
    if (!copy.whenProbeFound)
        return extra;
    for (const ColumnFeed &feed : copy.whenProbeFound->columns) {
        const bool inPlainForm = std::any_of(
            copy.spec.columns.cbegin(), copy.spec.columns.cend(), [&](const ColumnFeed &plain) {
                return plain.target.compare(feed.target, Qt::CaseInsensitive) == 0;
            });
        if (!inPlainForm)
            extra << feed.target;
    }
    return extra;
}

} // namespace qkq
