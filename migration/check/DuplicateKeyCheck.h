#pragma once

// Duplicates among the rows a copy writes on the target table's primary key, UNIQUE constraints
// and unique indexes: grouped as the server compares them (NULLs equal, text under the column's
// collation), a filtered index over the rows inside its filter. An index with IGNORE_DUP_KEY
// would drop the duplicates without an error: a finding too. One query per index; columns fed by
// constants and expressions are grouped by the values they give. An index whose key the copy
// numbers with ROW_NUMBER, or fills from the integer columns of an unfiltered unique index of the
// source, cannot see a duplicate and costs no query.

#include "CopyRows.h"

namespace qkq {

class DatabaseLink;

// Throws what the server said.
QList<Finding> duplicateKeyFindings(DatabaseLink &conBS, const CopyRows &rows);

} // namespace qkq
