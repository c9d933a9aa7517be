// Which drivers, with which encryption, are tried when the settings file names none.

#include "db/DriverAttempts.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq::db {
namespace {

using E = Encryption;

struct PlanCase
{
    const char *name;
    QString configured;
    bool trust;
    QStringList installed;
    std::vector<DriverAttempt> attempts;
    QStringList skipped;
    friend void PrintTo(const PlanCase &c, std::ostream *out) { *out << c.name; }
};

class Plan : public testing::TestWithParam<PlanCase>
{
};

TEST_P(Plan, ListsTheAttemptsInOrder)
{
    const AttemptPlan plan
        = attemptPlan(GetParam().configured, GetParam().trust, GetParam().installed);
    ASSERT_EQ(plan.attempts.size(), GetParam().attempts.size());
    for (std::size_t i = 0; i < plan.attempts.size(); ++i) {
        EXPECT_EQ(plan.attempts[i].driver, GetParam().attempts[i].driver) << i;
        EXPECT_EQ(plan.attempts[i].encryption, GetParam().attempts[i].encryption) << i;
        EXPECT_EQ(plan.attempts[i].trustServerCertificate, GetParam().trust) << i;
    }
    QStringList skipped;
    for (const SkippedDriver &driver : plan.skipped)
        skipped << driver.driver;
    EXPECT_EQ(skipped, GetParam().skipped);
}

const QStringList everyDriver
    = {freeTds, legacySqlServer, nativeClient10, nativeClient11, driver17, driver18};

INSTANTIATE_TEST_SUITE_P(
    Settings, Plan,
    testing::Values(
        PlanCase {"AllInstalledCertificateTrusted",
                  "",
                  true,
                  everyDriver,
                  {{driver18, E::Required},
                   {driver18, E::NotRequired},
                   {driver17, E::NotRequired},
                   {nativeClient11, E::NotRequired},
                   {nativeClient10, E::NotRequired},
                   {legacySqlServer, E::NotRequired},
                   {freeTds, E::NotRequired}},
                  {}},
        // Asked for a checked certificate, the tool never tries anything that checks less.
        PlanCase {"AllInstalledCertificateChecked",
                  "",
                  false,
                  everyDriver,
                  {{driver18, E::Required},
                   {driver17, E::Required},
                   {nativeClient11, E::Required},
                   {nativeClient10, E::Required},
                   {legacySqlServer, E::Required}},
                  {freeTds}},
        PlanCase {"OnlySomeInstalledInOtherCase",
                  "",
                  true,
                  {"odbc driver 17 for sql server", "PostgreSQL Unicode", "FreeTDS"},
                  {{driver17, E::NotRequired}, {freeTds, E::NotRequired}},
                  {driver18, nativeClient11, nativeClient10, legacySqlServer}},
        // Nothing known to the manager: every driver is tried, so each one's failure is shown.
        PlanCase {"ManagerListsNoneOfThem",
                  "",
                  true,
                  {"PostgreSQL Unicode"},
                  {{driver18, E::Required},
                   {driver18, E::NotRequired},
                   {driver17, E::NotRequired},
                   {nativeClient11, E::NotRequired},
                   {nativeClient10, E::NotRequired},
                   {legacySqlServer, E::NotRequired},
                   {freeTds, E::NotRequired}},
                  {}},
        PlanCase {"NamedDriverIsOneAttempt",
                  "ODBC Driver 18 for SQL Server",
                  true,
                  everyDriver,
                  {{driver18, E::Required}},
                  {}},
        PlanCase {"NamedOlderDriverEncryptsOnlyToCheckTheCertificate",
                  " ODBC Driver 17 for SQL Server ",
                  false,
                  {},
                  {{driver17, E::Required}},
                  {}},
        PlanCase {"NamedDriverNotInstalledIsStillTried",
                  "FreeTDS",
                  true,
                  {},
                  {{freeTds, E::NotRequired}},
                  {}}),
    [](const testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

TEST(EncryptionText, SaysWhetherTheCertificateIsChecked)
{
    EXPECT_EQ(encryptionText({driver18, E::Required, true}),
              QStringLiteral("强制加密，不校验服务器证书"));
    EXPECT_EQ(encryptionText({driver18, E::Required, false}),
              QStringLiteral("强制加密，校验服务器证书"));
    // FreeTDS is given no authorities to check against.
    EXPECT_EQ(encryptionText({freeTds, E::Required, false}),
              QStringLiteral("强制加密，不校验服务器证书"));
    EXPECT_EQ(encryptionText({driver17, E::NotRequired, true}), QStringLiteral("不强制加密"));
}

TEST(DriverGenerations, AreToldApartByName)
{
    EXPECT_TRUE(knowsOptionalEncryption(driver18));
    EXPECT_TRUE(knowsOptionalEncryption(QStringLiteral("ODBC Driver 19 for SQL Server")));
    EXPECT_FALSE(knowsOptionalEncryption(driver17));
    EXPECT_TRUE(knowsTrustServerCertificate(nativeClient10));
    EXPECT_FALSE(knowsTrustServerCertificate(legacySqlServer));
    EXPECT_FALSE(knowsTrustServerCertificate(freeTds));
}

} // namespace
} // namespace qkq::db
