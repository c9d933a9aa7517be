#pragma once

// Which part of the tool's work a batch it sent belongs to, told from the batch's text: the kinds
// of query the check before the first delete sends, and the run's changes after it.

#include <string>

namespace bench {

enum class QueryKind {
    Catalogue, // catalogues, probe, indexes, collations, decimals, server facts, triggers, rights
    RowRules, // one copy's per-row rules counted in one pass
    OffendingKeys, // the first keys of the rows a rule found
    DuplicateKeys, // a unique index's duplicate groups
    RowCounts, // the confirmation's numbers, and the catalogue's row counts that spare them
    Site, // other programs' sessions and the log's room
    Change, // the run's transactions: deletes, copies and the counts read back after them
};
inline constexpr int kQueryKinds = 7;

// Batches up to the run's first change are the check's; `changing` says whether one was seen.
QueryKind queryKind(const std::u16string &batch, bool &changing);

const char *queryKindName(QueryKind kind);

} // namespace bench
