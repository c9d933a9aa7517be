#include "DriverAttempts.h"

namespace qkq::db {
namespace {

bool installedAmong(const QString &driver, const QStringList &installed)
{
    return installed.contains(driver, Qt::CaseInsensitive);
}

// FreeTDS checks no certificate unless given a file of trusted authorities, which the tool does
// not configure: it cannot keep the promise of a checked certificate.
bool canCheckCertificate(const QString &driver)
{
    return !isFreeTds(driver);
}

} // namespace

bool isFreeTds(const QString &driver)
{
    return driver.compare(freeTds, Qt::CaseInsensitive) == 0;
}

bool isOdbcDriverGeneration(const QString &driver)
{
    return driver.startsWith(QStringLiteral("ODBC Driver "), Qt::CaseInsensitive)
        && driver.endsWith(QStringLiteral(" for SQL Server"), Qt::CaseInsensitive);
}

bool knowsOptionalEncryption(const QString &driver)
{
    if (!isOdbcDriverGeneration(driver))
        return false;
    const int version = driver.section(u' ', 2, 2).toInt();
    return version >= 18;
}

bool knowsTrustServerCertificate(const QString &driver)
{
    return isOdbcDriverGeneration(driver)
        || driver.startsWith(QStringLiteral("SQL Server Native Client "), Qt::CaseInsensitive);
}

DriverAttempt namedDriverAttempt(const QString &driver, bool trustServerCertificate)
{
    // ODBC Driver 18 encrypts by default; the others encrypt only where the certificate is to
    // be checked, which they cannot do without encrypting.
    const bool encrypt = knowsOptionalEncryption(driver) || !trustServerCertificate;
    return {driver, encrypt ? Encryption::Required : Encryption::NotRequired,
            trustServerCertificate};
}

AttemptPlan attemptPlan(const QString &configuredDriver, bool trustServerCertificate,
                        const QStringList &installed)
{
    AttemptPlan plan;
    if (!configuredDriver.trimmed().isEmpty()) {
        plan.attempts.push_back(
            namedDriverAttempt(configuredDriver.trimmed(), trustServerCertificate));
        return plan;
    }

    QStringList candidates = {driver18, driver17, nativeClient11, nativeClient10, legacySqlServer};
#ifndef _WIN32
    candidates << freeTds;
#endif
    bool anyInstalled = false;
    for (const QString &driver : candidates)
        anyInstalled = anyInstalled || installedAmong(driver, installed);

    for (const QString &driver : candidates) {
        if (anyInstalled && !installedAmong(driver, installed)) {
            plan.skipped.push_back({driver, QStringLiteral("未安装")});
            continue;
        }
        if (!trustServerCertificate && !canCheckCertificate(driver)) {
            plan.skipped.push_back({driver, QStringLiteral("不能校验服务器证书")});
            continue;
        }
        plan.attempts.push_back(namedDriverAttempt(driver, trustServerCertificate));
        if (trustServerCertificate && knowsOptionalEncryption(driver))
            plan.attempts.push_back({driver, Encryption::NotRequired, trustServerCertificate});
    }
    return plan;
}

QString encryptionText(const DriverAttempt &attempt)
{
    if (attempt.encryption == Encryption::NotRequired)
        return QStringLiteral("不强制加密");
    const bool checked = !attempt.trustServerCertificate && canCheckCertificate(attempt.driver);
    return checked ? QStringLiteral("强制加密，校验服务器证书")
                   : QStringLiteral("强制加密，不校验服务器证书");
}

} // namespace qkq::db
