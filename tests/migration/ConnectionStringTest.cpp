#include "migration/link/ConnectionString.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qkq {
namespace {

struct OdbcCase
{
    const char *name;
    QString driver;
    ConnectionFields fields;
    bool trustServerCertificate;
    QString expected;
    friend void PrintTo(const OdbcCase &c, std::ostream *out) { *out << c.name; }
};

class OdbcConnectionString : public testing::TestWithParam<OdbcCase>
{
};

TEST_P(OdbcConnectionString, QuotesEveryValueAndAddsNothing)
{
    db::ClientSettings settings;
    settings.driver = GetParam().driver;
    settings.trustServerCertificate = GetParam().trustServerCertificate;
    EXPECT_EQ(odbcConnectionString(settings, GetParam().fields), GetParam().expected);
}

const QString freeTds = QStringLiteral("FreeTDS");
const QString otherDriver = QStringLiteral("ODBC Driver 17 for SQL Server");

INSTANTIATE_TEST_SUITE_P(
    Fields, OdbcConnectionString,
    testing::Values(
        OdbcCase {
            "CjkDatabase",
            freeTds,
            {"127.0.0.1", "sa", "pw", QStringLiteral("velquorYKT枫岭新城0329")},
            true,
            QStringLiteral("DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};UID={sa};PWD={pw};"
                           "DATABASE={velquorYKT枫岭新城0329};TDS_Version=7.4;"
                           "ClientCharset=UTF-8;")},
        OdbcCase {"EmptyPassword",
                  freeTds,
                  {"h", "sa", "", "db"},
                  true,
                  "DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={sa};PWD={};DATABASE={db};"
                  "TDS_Version=7.4;ClientCharset=UTF-8;"},
        OdbcCase {"PasswordThatLooksLikeAttributes",
                  freeTds,
                  {"h", "sa", "a;Database=master}x=", "db"},
                  true,
                  "DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={sa};PWD={a;Database=master}x=};"
                  "DATABASE={db};TDS_Version=7.4;ClientCharset=UTF-8;"},
        OdbcCase {"BracesForFreeTdsAreNotDoubled",
                  freeTds,
                  {"h", "{u}", "p}", "d}b"},
                  true,
                  "DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={{u}};PWD={p}};DATABASE={d}b};"
                  "TDS_Version=7.4;ClientCharset=UTF-8;"},
        OdbcCase {"BracesForOtherDriversAreDoubled",
                  otherDriver,
                  {"h", "{u}", "a};b", "d}b"},
                  true,
                  "DRIVER={ODBC Driver 17 for SQL Server};SERVER={h};UID={{u}}};PWD={a}};b};"
                  "DATABASE={d}}b};TrustServerCertificate=yes;"},
        OdbcCase {"HostCommaPortForFreeTds",
                  freeTds,
                  {"10.0.0.5, 1500", "sa", "p", "db"},
                  true,
                  "DRIVER={FreeTDS};SERVER={10.0.0.5};PORT={1500};UID={sa};PWD={p};"
                  "DATABASE={db};TDS_Version=7.4;ClientCharset=UTF-8;"},
        OdbcCase {"HostBackslashInstanceForFreeTds",
                  freeTds,
                  {"srv\\SQLEXPRESS", "sa", "p", "db"},
                  true,
                  "DRIVER={FreeTDS};SERVER={srv\\SQLEXPRESS};UID={sa};PWD={p};DATABASE={db};"
                  "TDS_Version=7.4;ClientCharset=UTF-8;"},
        OdbcCase {"HostCommaPortForOtherDriver",
                  otherDriver,
                  {"srv,1500", "sa", "p", "db"},
                  true,
                  "DRIVER={ODBC Driver 17 for SQL Server};SERVER={srv,1500};UID={sa};PWD={p};"
                  "DATABASE={db};TrustServerCertificate=yes;"},
        OdbcCase {"Driver18CheckingTheCertificate",
                  QStringLiteral("ODBC Driver 18 for SQL Server"),
                  {"srv", "sa", "p", "db"},
                  false,
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv};UID={sa};PWD={p};"
                  "DATABASE={db};"},
        OdbcCase {"OldSqlServerDriverHasNoCertificateSetting",
                  QStringLiteral("SQL Server"),
                  {"srv\\PARK", "sa", "p", "db"},
                  true,
                  "DRIVER={SQL Server};SERVER={srv\\PARK};UID={sa};PWD={p};DATABASE={db};"},
        OdbcCase {"NotAPortStaysInTheHost",
                  freeTds,
                  {"srv,abc", "sa", "p", "db"},
                  true,
                  "DRIVER={FreeTDS};SERVER={srv,abc};PORT={1433};UID={sa};PWD={p};DATABASE={db};"
                  "TDS_Version=7.4;ClientCharset=UTF-8;"}),
    [](const testing::TestParamInfo<OdbcCase> &info) { return std::string(info.param.name); });

// FreeTDS 1.3 would end the value at "};" and read the rest as attributes of its own.
TEST(OdbcConnectionStringForFreeTds, RefusesAValueItCannotCarry)
{
    db::ClientSettings settings;
    settings.driver = QStringLiteral("FreeTDS");
    EXPECT_THROW(odbcConnectionString(settings, {"h", "sa", "a};DATABASE={master", "db"}),
                 std::invalid_argument);
    EXPECT_THROW(odbcConnectionString(settings, {"h", "sa", "p", "x};"}), std::invalid_argument);
}

// The login's default database is not the one the operator meant to empty.
TEST(OdbcConnectionString, RefusesAnEmptyDatabaseName)
{
    EXPECT_THROW(odbcConnectionString(db::ClientSettings {}, {"h", "sa", "p", ""}),
                 std::invalid_argument);
}

TEST(ClassicConnectionString, SplicesTheFieldsAsTyped)
{
    const ConnectionFields fields {"127.0.0.1", "sa", " p;w ", QStringLiteral("BS松溪商城")};
    EXPECT_EQ(classicConnectionString(fields),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                             "Password= p;w ;Initial Catalog=BS松溪商城;Data Source=127.0.0.1"));
}

TEST(ClassicConnectionString, EmptyPasswordLeavesNothingBetweenThePieces)
{
    EXPECT_TRUE(classicConnectionString({"h", "sa", "", "db"})
                    .contains(QStringLiteral(";Password=;Initial Catalog=db;")));
}

TEST(ServerAddress, ReadsInstanceAndPortTogether)
{
    const ServerAddress address = parseServerAddress(QStringLiteral("srv\\INST,1444"));
    EXPECT_EQ(address.host, QStringLiteral("srv"));
    EXPECT_EQ(address.instance, QStringLiteral("INST"));
    ASSERT_TRUE(address.port.has_value());
    EXPECT_EQ(*address.port, 1444);
}

} // namespace
} // namespace qkq
