#pragma once

// The numbers a run is confirmed on: for each target table its copies fill, the rows it holds now
// (all of which the run deletes) and the rows the copy will bring. Counted on the server with one
// COUNT_BIG per table and per copy source, on the target connection (which reads the source by
// its three-part name); no row comes to the client. Only reads. A table the catalogue
// (sys.partitions) says holds more than a million rows is not read: the catalogue's figure is
// shown instead, marked as approximate; so is a whole table copied without a filter.

#include "migration/plan/RunPlan.h"

#include <optional>

namespace qkq {

class DatabaseLink;

struct TableRowCount
{
    QString targetTable;
    std::optional<qint64> now; // empty where the server could not count them
    std::optional<qint64> coming;
    bool nowApproximate = false; // the catalogue's figure
    bool comingApproximate = false;
};

// One entry per target table, in the order the plan first copies into it. A table that several
// copies fill counts what the last of them brings: each copy deletes what the one before wrote.
QList<TableRowCount> countRows(DatabaseLink &conBS, const RunPlan &plan);

// What the tables hold and get together. A table the server could not count is left out of the
// sums, and `leavesOutUncounted` says so; a sum with a catalogue's figure in it is approximate.
struct RowCountTotals
{
    qint64 now = 0;
    qint64 coming = 0;
    bool nowApproximate = false;
    bool comingApproximate = false;
    bool leavesOutUncounted = false;
};

RowCountTotals rowCountTotals(const QList<TableRowCount> &counts);

// The table the confirmation, the headless run and the check's report show: one line per target
// table, then the totals. Empty when there is no table.
QString rowCountText(const QList<TableRowCount> &counts);

} // namespace qkq
