#pragma once

// Text that does not convert to a numeric or date target column. The server tells with
// TRY_CONVERT (SQL Server 2012, compatibility level 110 and later); where it cannot, the check
// has only the declared types and warns of each text column feeding such a column.

#include "CopyRows.h"
#include "RowRule.h"

namespace qkq {

class DatabaseLink;

// Whether the target database answers TRY_CONVERT; false where the server cannot say.
bool serverHasTryConvert(DatabaseLink &conBS);

QList<RowRule> conversionRules(const CopyRows &rows);

// The warnings for when the server has no TRY_CONVERT.
QList<Finding> declaredConversionWarnings(const CopyRows &rows);

} // namespace qkq
