#pragma once

// Whether the target's data files can hold the rows the copies insert. Until a copy commits, the
// rows it deletes keep their pages beside the ones it inserts (and after the commit until the
// server has cleaned them up), so the target needs room for every copied source table on top of
// what it uses now: in its data files' free pages, in what their settings let them grow by as far
// as the disk under them allows, and, on an Express edition, under its cap on a database's data
// (10 GB from SQL Server 2008 R2 on, 4 GB before).

#include "Finding.h"
#include "ServerStateRight.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

// A warning with both figures where the rows may not fit; one saying the server cannot tell
// (and why) where the room depends on what it cannot read; one naming what was not checked when a
// view is missing, refused or empty (sys.database_files, FILEPROPERTY, sys.allocation_units), or
// when the edition cannot be read and the database would pass Express's smallest cap. Nothing
// when the rows fit, or the plan copies nothing. The pages in use in the source's data files bound
// the copied tables': where the target has room for that bound, the tables are not measured one
// by one. Read-only.
QList<Finding> dataRoomFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                                const ServerStateRight &right);

} // namespace qkq
