#pragma once

// NULLs going into NOT NULL target columns, including those the copy's own expressions make. A NOT
// NULL source column, a constant or a row number needs no rule.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

QList<RowRule> nullRules(const CopyRows &rows);

} // namespace qkq
