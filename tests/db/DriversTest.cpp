// Which SQL Server driver the tool takes when the settings file names none.

#include "db/Drivers.h"

#include <gtest/gtest.h>

namespace {

struct DriverCase
{
    const char *name;
    QStringList installed;
    QString chosen;
    friend void PrintTo(const DriverCase &c, std::ostream *out) { *out << c.name; }
};

#ifdef _WIN32
const QString lastResort = QStringLiteral("SQL Server");
#else
const QString lastResort = QStringLiteral("FreeTDS");
#endif

class PreferredDriver : public testing::TestWithParam<DriverCase>
{
};

TEST_P(PreferredDriver, TakesTheNewestInstalled)
{
    EXPECT_EQ(qkq::db::preferredSqlServerDriver(GetParam().installed).toStdString(),
              GetParam().chosen.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Installed, PreferredDriver,
    testing::Values(
        DriverCase {"AllThree",
                    {lastResort, "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"},
                    "ODBC Driver 18 for SQL Server"},
        DriverCase {"SeventeenBesideOthers",
                    {"Microsoft Access Driver (*.mdb)", "ODBC Driver 17 for SQL Server", lastResort},
                    "ODBC Driver 17 for SQL Server"},
        DriverCase {"OnlyTheLastResort", {"PostgreSQL Unicode", lastResort}, lastResort},
        DriverCase {"NameInOtherCase", {"odbc driver 18 for sql server"},
                    "ODBC Driver 18 for SQL Server"},
        DriverCase {"NoneInstalled", {}, lastResort}),
    [](const testing::TestParamInfo<DriverCase> &info) { return std::string(info.param.name); });

// The driver manager answers; FreeTDS is registered on the machines the tests run on.
TEST(InstalledDrivers, ListsTheRegisteredDrivers)
{
    EXPECT_TRUE(qkq::db::installedOdbcDrivers().contains(QStringLiteral("FreeTDS")));
}

} // namespace
