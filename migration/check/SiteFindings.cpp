#include "SiteFindings.h"

#include "DataRoom.h"
#include "LogRoom.h"
#include "OtherSessions.h"
#include "ServerVersion.h"

namespace qkq {

QList<Finding> siteFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan)
{
    if (plan.changingBatchCount() == 0)
        return {};
    int major = 0;
    try {
        major = serverMajorVersion(target);
    } catch (const std::exception &) {
        // An unknown version reads sys.sysprocesses, which every version has.
    }
    const ServerStateRight right = readServerStateRight(target);
    return otherSessionFindings(target, plan, right, major)
        + logRoomFindings(source, target, plan, right)
        + dataRoomFindings(source, target, plan, right);
}

} // namespace qkq
