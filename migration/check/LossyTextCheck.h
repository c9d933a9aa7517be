#pragma once

// Text that would change on its way into a varchar, char or text target column: characters the
// code page of the column's collation lacks, which the server stores as '?'. The value converted
// to the column's type is compared with the value itself, code point by code point.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

QList<RowRule> lossyTextRules(const CopyRows &rows);

} // namespace qkq
