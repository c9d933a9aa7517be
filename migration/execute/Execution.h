#pragma once

// Executes a run's plan on the target connection: the plan's batches in order, each in one
// transaction, and nothing else. Before each category it asks the operator whether the category
// is still wanted (unticking a later one skips it); between batches it stops on a cancel.
// Progress, status texts and the run log go to the operator.

#include "migration/plan/RunPlan.h"

#include <QElapsedTimer>

namespace qkq {

class Connections;
class Operator;

// Thrown between batches once the run has been cancelled.
struct ExecutionCancelled
{
};

class Execution
{
public:
    Execution(Operator &op, Connections &connections, const RunPlan &plan);

    // Throws the first failure, or ExecutionCancelled.
    void run();
    // The summary line of the run log, with how the run ended.
    void logSummary(const QString &outcome);

private:
    void runBatch(const PlannedBatch &batch);
    void copy(const PlannedBatch &batch);
    void finishStep(const QString &statusText);
    int batchesOf(const Category *category) const;

    Operator &op_;
    Connections &connections_;
    const RunPlan &plan_;

    int finishedSteps_ = 0;
    int totalSteps_ = 0;
    int tablesCopied_ = 0;
    int tablesWithoutCount_ = 0;
    qint64 rowsCopied_ = 0;
    QElapsedTimer runTime_;
};

} // namespace qkq
