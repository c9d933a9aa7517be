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

// All drivers share the system's TLS: where every driver that loaded failed to set up the secure
// channel, the server lacks every TLS version this PC allows, and no other driver would help.
bool noDriverCanEncrypt(const std::vector<FailedAttempt> &attempts)
{
    bool anyLoaded = false;
    for (const FailedAttempt &failed : attempts) {
        if (secureChannelFailed(failed.error))
            anyLoaded = true;
        else if (afterFailure(failed.error) == AfterFailure::Stop)
            return false;
    }
    return anyLoaded;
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
    if (noDriverCanEncrypt(attempts_))
        lines << QStringLiteral("所有驱动都未能与服务器建立加密通道（TLS）。各驱动共用本机的 TLS，"
                                "换驱动无济于事：请在服务器上安装 TLS 1.2 更新，或检查服务器证书与 "
                                "TrustServerCertificate 设置（见 README.txt）。");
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
