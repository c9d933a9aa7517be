#pragma once

// A run of one copy S → T (plain unless the test says otherwise) in the cards category (CS → BS), with both catalogues as the
// test declares them: what the data check's tests run it on. The plan points into the category
// and the copy held here, so the whole is neither copied nor moved.

#include "migration/check/Check.h"

namespace qkq::testing_support {

struct OneCopyPlan
{
    OneCopyPlan(QList<ColumnFeed> feeds, TableShape source, TableShape target,
                CopyShape shape = CopyShape::Plain)
        : category {CategoryId::Cards, QStringLiteral("cards"), QStringLiteral("卡片资料"), {}},
          copy {{shape, target.name, source.name, std::move(feeds), {}}, std::nullopt}
    {
        PlannedBatch batch;
        batch.category = &category;
        batch.kind = PlannedKind::Copy;
        batch.targetTable = copy.spec.targetTable;
        batch.copy = &copy;
        batch.spec = &copy.spec;
        plan.sourceDatabase = QStringLiteral("CS");
        plan.targetDatabase = QStringLiteral("BS");
        plan.categories = {CategoryId::Cards};
        plan.batches << batch;
        // A right the test leaves unset is one the server granted: the tests using this are about
        // other rules, and one about an unanswered right clears it after construction.
        for (TableShape *table : {&source, &target})
            for (std::optional<bool> *right : {&table->rights.select, &table->rights.insert,
                                               &table->rights.remove, &table->rights.alter})
                if (!right->has_value())
                    *right = true;
        SchemaSnapshot sourceSchema;
        sourceSchema.add(std::move(source));
        SchemaSnapshot targetSchema;
        targetSchema.add(std::move(target));
        catalogues.source = DatabaseSide {plan.sourceDatabase, sourceSchema};
        catalogues.target = DatabaseSide {plan.targetDatabase, targetSchema};
    }
    OneCopyPlan(const OneCopyPlan &) = delete;
    OneCopyPlan &operator=(const OneCopyPlan &) = delete;

    Category category;
    Copy copy;
    RunPlan plan;
    Catalogues catalogues;
};

} // namespace qkq::testing_support
