#pragma once

// The catalogue: six categories of data, each a list of steps that the run walks in order.
// Categories and their steps are data; the run builds each batch's text when it reaches the step.

#include "ColumnWidening.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace qkq {

enum class CategoryId { Personnel, Cards, MonthlyFees, TempFees, Areas, InLot };

// One target column and what feeds it. An empty select means the source column of the same name.
struct ColumnFeed
{
    QString target;
    QString select;
};

enum class CopyShape {
    Identity, // identity insert on, delete, insert…select, identity insert off
    Plain, // delete, insert…select
};

// Empties the target table and refills it from the source table of the source database.
struct CopySpec
{
    CopyShape shape = CopyShape::Plain;
    QString targetTable; // unqualified: resolves in the target database
    QString sourceTable; // read as <source database>.dbo.<sourceTable>
    QList<ColumnFeed> columns;
    QString filter; // appended after the source reference; empty for none
};

// Columns widened on the target before the copies, and fixed statements run after the widenings.
// The plan makes each widening's statement; the check reads `widenings` to see the columns as the
// copies will meet them.
struct SchemaBatch
{
    QStringList statements;
    QList<ColumnWidening> widenings;
};

// A query on the source database; the run remembers whether it returned any row.
struct SourceProbe
{
    QString query;
};

// A copy whose column list depends on the last probe of the category.
struct Copy
{
    CopySpec spec;
    std::optional<CopySpec> whenProbeFound;
};

using StepAction = std::variant<SchemaBatch, SourceProbe, Copy>;

struct CopyStep
{
    StepAction action;
    QString statusText; // shown once the step has run; empty for none
};

struct Category
{
    CategoryId id;
    QString key; // for the command line: personnel, cards, monthly-fees, temp-fees, areas, in-lot
    QString caption; // the check box text
    QList<CopyStep> steps;
};

using Catalogue = QList<Category>;

} // namespace qkq
