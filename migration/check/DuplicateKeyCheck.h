#pragma once

// Duplicates among the rows a copy writes on the target table's primary key, UNIQUE constraints
// and unique indexes: grouped as the server compares them (NULLs equal, text under the column's
// collation), a filtered index over the rows inside its filter. An index with IGNORE_DUP_KEY
// would drop the duplicates without an error: a finding too. One query per index; columns fed by
// constants and expressions are grouped by the values they give. An index whose key the copy
// numbers with ROW_NUMBER, or fills from the integer columns of an unfiltered unique index of the
// source, cannot see a duplicate and costs no query. An index the server cannot group is a
// warning naming it as not checked; one over a text column whose collation is unusable is left to
// the finding that names the collations (see DataCheck).

#include "CopyRows.h"

namespace qkq {

class DatabaseLink;

QList<Finding> duplicateKeyFindings(DatabaseLink &conBS, const CopyRows &rows);

} // namespace qkq
