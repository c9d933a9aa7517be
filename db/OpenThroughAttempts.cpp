#include "OpenThroughAttempts.h"

#include "FailureCure.h"

namespace qkq::db {
namespace {

Error lastError(const std::vector<FailedAttempt> &attempts)
{
    if (attempts.empty())
        return Error(QStringLiteral("IM002"), 0,
                     QStringLiteral("没有可以尝试的 SQL Server ODBC 驱动。"));
    return attempts.back().error;
}

} // namespace

AttemptsFailed::AttemptsFailed(std::vector<FailedAttempt> attempts,
                               std::vector<SkippedDriver> skipped)
    : Error(lastError(attempts)), attempts_(std::move(attempts)), skipped_(std::move(skipped))
{ }

QStringList AttemptsFailed::attemptLines() const
{
    QStringList lines;
    for (const FailedAttempt &failed : attempts_)
        lines << QStringLiteral("%1，%2：%3")
                     .arg(failed.attempt.driver, encryptionText(failed.attempt),
                          failed.error.recordLines().join(QStringLiteral("；")));
    for (const SkippedDriver &skipped : skipped_)
        lines << QStringLiteral("%1：%2，未尝试").arg(skipped.driver, skipped.reason);
    return lines;
}

DriverAttempt openThroughAttempts(Connection &connection, const AttemptPlan &plan,
                                  const OdbcStringFor &odbcStringFor, int loginTimeoutSeconds)
{
    std::vector<FailedAttempt> failures;
    for (const DriverAttempt &attempt : plan.attempts) {
        try {
            connection.open(odbcStringFor(attempt), loginTimeoutSeconds);
            return attempt;
        } catch (const Error &error) {
            failures.push_back({attempt, error});
            if (afterFailure(error) == AfterFailure::Stop)
                break;
        }
    }
    throw AttemptsFailed(std::move(failures), plan.skipped);
}

} // namespace qkq::db
