#pragma once

// Who else is using the source and the target: the other user sessions whose current database is
// one of them, and those holding locks on their tables from any database (a job sitting in master
// with an open transaction on BS.dbo.Pub_CardInfo). A program still writing the source during the
// run may leave rows behind; one on the target may be blocked by the run's locks or block the
// run. Sessions of this process (named by applicationName() from this host) are not listed;
// another copy of the tool is.

#include "Finding.h"
#include "ServerStateRight.h"
#include "migration/plan/RunPlan.h"

namespace qkq {

class DatabaseLink;

// A warning for each of the two databases that other sessions use, naming each program with its
// host, login and number of sessions; a warning for each of them whose tables other sessions
// hold locked, naming each program with its host, login, session and the tables; a warning that
// they could not be seen when the login lacks VIEW SERVER STATE or the server would not answer
// (sys.dm_tran_locks is missing on some engines). Reads sys.dm_exec_sessions from SQL Server
// 2012 (major version 11) on, sys.sysprocesses before; sys.dm_tran_locks always. Read-only.
QList<Finding> otherSessionFindings(DatabaseLink &link, const RunPlan &plan,
                                    const ServerStateRight &right, int serverMajorVersion);

} // namespace qkq
