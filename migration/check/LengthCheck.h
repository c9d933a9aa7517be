#pragma once

// Values too long for their target column, measured as the server stores them: the length in
// bytes (DATALENGTH) of the value converted to the column's type, against sys.columns.max_length.
// A source text column whose declared width cannot exceed that needs no rule.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

QList<RowRule> lengthRules(const CopyRows &rows);

} // namespace qkq
