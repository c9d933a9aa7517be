#pragma once

// What became of a copied table once the run's transaction ended without the run's own
// rollback (a trigger's COMMIT or ROLLBACK, an error under XACT_ABORT, a COMMIT that failed or
// lost its connection): told by its rows counted now against before its copy and after it.

#include <QString>

#include <optional>

namespace qkq {

enum class TableFate {
    RolledBack, // holds as many rows as before the copy, and the copy changed that number
    Committed, // holds as many rows as the copy left, and the copy changed the number
    Changed, // holds a number of rows neither before nor after the copy: changed, not as copied
    Undecided, // the counts cannot tell: the copy left as many rows as there were before
};

struct CountedTable
{
    QString table;
    QString countQuery; // the plan's query that counts its rows
    qint64 before = 0; // counted in the run's transaction just before the copy
    std::optional<qint64> written; // counted right after the copy; empty when it did not finish
};

TableFate fateOf(const CountedTable &table, qint64 now);

} // namespace qkq
