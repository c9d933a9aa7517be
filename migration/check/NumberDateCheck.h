#pragma once

// Numbers and dates the target column's type would change on their way in, as the server's CAST
// changes them. Fewer decimals (rounded), an integer type (the fraction dropped, or for money
// rounded), bit (any other number becomes 1), real (about 7 significant digits), smalldatetime
// (rounded to the minute), datetime (rounded to 1/300 s) and date (the time dropped) are warnings;
// a value outside the target type's range is an error, since the server then stops the copy
// (8115, 220, 232, 242 or 298 by the types, so the rule tests the value's range rather than naming
// one).
//
// Each condition tests the range first, inside one CASE, before the CAST it compares the value
// with: the CAST then cannot fail, and neither can the query counting the copy's rows. Only a
// source column copied as it is has a type the check knows; a number or date column fed by any
// other expression is named as not checked.

#include "CopyRows.h"
#include "DecimalShapes.h"
#include "RowRule.h"

namespace qkq {

// `source` and `target` give the decimal columns' precision and scale; a decimal column missing
// from shapes that were read is named as not checked (where they were not read at all, the caller
// warns once for the side).
RowRules numberDateRules(const CopyRows &rows, const DecimalShapes &source,
                                const DecimalShapes &target);

} // namespace qkq
