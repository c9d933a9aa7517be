#pragma once

// Opens a connection by trying the planned driver attempts in turn, moving on only where the
// failure is one another driver or encryption setting can cure (FailureCure.h).

#include "Connection.h"
#include "DriverAttempts.h"
#include "Error.h"

#include <functional>
#include <vector>

namespace qkq::db {

struct FailedAttempt
{
    DriverAttempt attempt;
    Error error;
};

// Every attempt failed, or one failed in a way no other attempt can cure. As an Error it is the
// last attempt's failure, so that code which knows only Error shows the reason that counts.
class AttemptsFailed : public Error
{
public:
    AttemptsFailed(std::vector<FailedAttempt> attempts, std::vector<SkippedDriver> skipped);

    const std::vector<FailedAttempt> &attempts() const { return attempts_; }
    const std::vector<SkippedDriver> &skipped() const { return skipped_; }

    // For the operator, one line per attempt made, then one per driver left out:
    //   "ODBC Driver 18 for SQL Server，强制加密，不校验服务器证书：[08001] (-1) SSL Provider: …"
    //   "SQL Server Native Client 11.0：未安装，未尝试"
    // An attempt's records follow each other on its line, separated by "；".
    QStringList attemptLines() const;

private:
    std::vector<FailedAttempt> attempts_;
    std::vector<SkippedDriver> skipped_;
};

// Builds the ODBC connection string for one attempt (migration/ConnectionString does).
using OdbcStringFor = std::function<QString(const DriverAttempt &)>;

// Opens `connection` through the first attempt that connects and returns that attempt. Throws
// AttemptsFailed when none does; std::invalid_argument from odbcStringFor passes through.
DriverAttempt openThroughAttempts(Connection &connection, const AttemptPlan &plan,
                                  const OdbcStringFor &odbcStringFor, int loginTimeoutSeconds);

} // namespace qkq::db
