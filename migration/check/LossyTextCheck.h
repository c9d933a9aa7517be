#pragma once

// Text that would change on its way into a varchar, char or text target column: characters the
// code page of the column's collation lacks, which the server stores as '?'. The value converted
// to the column's type is compared with the value itself, code point by code point. A feed that
// cannot hold such a character needs no rule: a source column of a non-Unicode type, a constant
// of ASCII characters (every code page holds them), NULL, or a CASE whose every result is one.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

QList<RowRule> lossyTextRules(const CopyRows &rows);

} // namespace qkq
