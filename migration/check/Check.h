#pragma once

// The check made before anything is deleted: what the plan's batches read and write, looked up
// in both databases' catalogues, one query per database. Only reads; knows nothing of the run
// that may follow it.

#include "Finding.h"
#include "PlanCheck.h"
#include "Review.h"
#include "migration/plan/RunPlan.h"

#include <optional>

namespace qkq {

class DatabaseLink;

// The tables whose columns the check reads for these categories: on the source side the copies'
// sources, on the target side the copies' targets and the tables the schema batches widen. Each
// once, whichever column list a probe chooses.
QStringList checkedTables(const Catalogue &catalogue, const QList<CategoryId> &categories,
                          bool source);

// Both databases' catalogues as the check needs them. A side that could not be read is empty,
// with a finding that says why.
struct Catalogues
{
    std::optional<DatabaseSide> source;
    std::optional<DatabaseSide> target;
    QList<Finding> failures;
};

// On links already open: conCS on the source database, conBS on the target.
Catalogues readCatalogues(DatabaseLink &conCS, DatabaseLink &conBS, const Catalogue &catalogue,
                          const RunRequest &request);

// The source probe failed: the run cannot know which column list to copy.
Finding probeFailed(const QString &sourceDatabase, const QString &failure);

// Every finding for the plan, each once.
QList<Finding> checkRun(const RunPlan &plan, const Catalogues &catalogues);

// What the operator reads after a check: a verdict, then the findings. A plan without categories
// checked nothing and says so. The row counts are the caller's to add.
Review checkReview(const RunPlan &plan, const QList<Finding> &findings);

} // namespace qkq
