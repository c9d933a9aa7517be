#pragma once

// Text that does not convert to a numeric or date target column. The server tells with
// TRY_CONVERT (SQL Server 2012, compatibility level 110 and later); where it cannot, the check
// has only the declared types and warns of each text column feeding such a column. Text into a
// decimal column is tried against the column's own precision and scale: text the column cannot
// hold is an error, text it would round a warning.

#include "CopyRows.h"
#include "DecimalShapes.h"
#include "RowRule.h"

namespace qkq {

class DatabaseLink;

// Whether the target database answers TRY_CONVERT, and where it does not, why: the version and
// compatibility level it gave, or what it said instead.
struct TryConvertSupport
{
    bool available = false;
    QString why; // empty when available
};

TryConvertSupport tryConvertSupport(DatabaseLink &conBS);

// `target` gives the decimal columns' precision and scale; a decimal column missing from shapes
// that were read is named as not checked.
RowRules conversionRules(const CopyRows &rows, const DecimalShapes &target);

// The warnings for when the server has no TRY_CONVERT.
QList<Finding> declaredConversionWarnings(const CopyRows &rows, const TryConvertSupport &support);

} // namespace qkq
