#pragma once

// Values too long for their target column, measured as the server stores them: the length in
// bytes (DATALENGTH) of the value converted to the column's type, against sys.columns.max_length.
// A feed whose declarations bound its values within the column needs no rule: a source text
// column no wider as stored, an integer column (its digits), a constant, or a CASE whose every
// result is one of those or NULL.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

QList<RowRule> lengthRules(const CopyRows &rows);

} // namespace qkq
