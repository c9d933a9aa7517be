#pragma once

// Which drivers, with which encryption, the tool tries in turn to reach SQL Server, and how each
// attempt is named to the operator.

#include <QString>
#include <QStringList>

#include <vector>

namespace qkq::db {

enum class Encryption {
    // The driver encrypts the session or fails (Encrypt=yes; FreeTDS: Encryption=require).
    Required,
    // The driver encrypts where the server demands it (ODBC Driver 18: Encrypt=optional; older
    // Microsoft drivers: Encrypt=no; FreeTDS and the old "SQL Server" driver: their default).
    NotRequired,
};

struct DriverAttempt
{
    QString driver;
    Encryption encryption = Encryption::Required;
    // Whether the driver is told to accept the server's certificate without checking it, where
    // it has such a setting.
    bool trustServerCertificate = true;

    friend bool operator==(const DriverAttempt &, const DriverAttempt &) = default;
};

// A driver of the automatic list that is not attempted, and why (in the operator's words).
struct SkippedDriver
{
    QString driver;
    QString reason;
};

struct AttemptPlan
{
    std::vector<DriverAttempt> attempts;
    std::vector<SkippedDriver> skipped;
};

inline const QString driver18 = QStringLiteral("ODBC Driver 18 for SQL Server");
inline const QString driver17 = QStringLiteral("ODBC Driver 17 for SQL Server");
inline const QString nativeClient11 = QStringLiteral("SQL Server Native Client 11.0");
inline const QString nativeClient10 = QStringLiteral("SQL Server Native Client 10.0");
inline const QString legacySqlServer = QStringLiteral("SQL Server");
inline const QString freeTds = QStringLiteral("FreeTDS");

bool isFreeTds(const QString &driver);
// ODBC Driver 17, 18 and their successors.
bool isOdbcDriverGeneration(const QString &driver);
// ODBC Driver 18 and later, which know Encrypt=optional and encrypt by default.
bool knowsOptionalEncryption(const QString &driver);
// The Microsoft drivers that know TrustServerCertificate: ODBC Driver 17/18 and the Native
// Clients.
bool knowsTrustServerCertificate(const QString &driver);

// The attempts for the settings file's Driver= value. A named driver is one attempt. An empty
// name gives, in order: ODBC Driver 18 encrypted; the same with Encrypt=optional, only where the
// certificate is trusted anyway (where the operator asked for a checked certificate the tool
// never falls back to less); ODBC Driver 17; Native Client 11.0 and 10.0; "SQL Server"; and,
// outside Windows, FreeTDS. Drivers the manager does not list (`installed`) are skipped, unless
// it lists none of them, in which case every one is attempted so that each failure is shown.
AttemptPlan attemptPlan(const QString &configuredDriver, bool trustServerCertificate,
                        const QStringList &installed);

// The single attempt for a named driver, with the encryption the automatic list gives it first.
DriverAttempt namedDriverAttempt(const QString &driver, bool trustServerCertificate);

// How the attempt encrypts, for the operator: e.g. "强制加密，不校验服务器证书".
QString encryptionText(const DriverAttempt &attempt);

} // namespace qkq::db
