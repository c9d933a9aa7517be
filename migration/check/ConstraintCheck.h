#pragma once

// FOREIGN KEY and CHECK constraints on the target tables the copies refill, whose violation
// would stop the run part-way with error 547. Three kinds of error, each with its number of rows:
// - rows a copy would write whose key matches no row of the referenced table as it will be when
//   the copy runs: the rows an earlier copy of the run wrote there, the copy's own rows for a key
//   on its own table, and otherwise the rows the target holds now (a target refilled later in the
//   run still holds them then: each copy empties and refills its table in one batch);
// - rows a copy would write that fail a CHECK condition (a NULL result passes, as on the server);
// - a copy's DELETE that rows of another table would still reference when it runs: the rows an
//   earlier copy wrote there, or the rows a table the run does not refill (or refills later)
//   holds now; a warning instead where the key's ON DELETE action (CASCADE, SET NULL, SET
//   DEFAULT) would change those rows rather than fail the DELETE.
// Disabled constraints are left out. Set-based queries on the target connection over the copies'
// own select items, sources and filters. Where the server cannot list the keys or the checks, or
// cannot answer for one constraint, a warning names what was not checked, with the server's text;
// so does a constraint reading a column the copy leaves to the server (an identity, a default).

#include "Check.h"
#include "KeyIndexes.h"

namespace qkq {

class DatabaseLink;

QList<Finding> constraintFindings(DatabaseLink &conBS, const RunPlan &plan,
                                  const Catalogues &catalogues, const TableKeys &sourceKeys);

} // namespace qkq
