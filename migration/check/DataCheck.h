#pragma once

// The check of the data each copy would write, on the server: set-based queries over the copy's
// own select items, source and filter, run on the target connection (which reads the source by
// its three-part name). Rows never come to the client; each finding carries the number of rows
// and up to five keys of them. Only reads.

#include "Check.h"

namespace qkq {

class DatabaseLink;

// The catalogue findings (checkRun) and the data's. A copy whose tables the catalogue check
// already found wrong, or whose data could not be read, keeps its declared-width warnings: there
// the data cannot tell. Where the data was read, a narrower declared type without an offending
// row is no finding.
QList<Finding> checkRunAndData(DatabaseLink &conCS, DatabaseLink &conBS, const RunPlan &plan,
                               const Catalogues &catalogues);

} // namespace qkq
