#include "db/Error.h"
#include "db/PasswordScrub.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq::db {
namespace {

struct PrefixCase
{
    const char *name;
    QString raw;
    QString expected;
    friend void PrintTo(const PrefixCase &c, std::ostream *out) { *out << c.name; }
};

class StripDriverPrefixes : public testing::TestWithParam<PrefixCase>
{
};

TEST_P(StripDriverPrefixes, LeavesTheServerText)
{
    EXPECT_EQ(stripDriverPrefixes(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, StripDriverPrefixes,
    testing::Values(
        PrefixCase {"DriverAndServer", "[FreeTDS][SQL Server]Invalid object name 'x'.",
                    "Invalid object name 'x'."},
        PrefixCase {"ManagerOnly", "[unixODBC][Driver Manager]Data source name not found",
                    "Data source name not found"},
        PrefixCase {"NoPrefix", "Login failed for user 'sa'.", "Login failed for user 'sa'."},
        PrefixCase {"CjkText", QStringLiteral("[FreeTDS][SQL Server]对象名 '表' 无效。"),
                    QStringLiteral("对象名 '表' 无效。")},
        PrefixCase {"BracketsLaterAreKept", "[FreeTDS][SQL Server]Invalid column name '[a]'.",
                    "Invalid column name '[a]'."},
        PrefixCase {"UnclosedBracketIsText", "[broken message", "[broken message"}),
    [](const testing::TestParamInfo<PrefixCase> &info) { return std::string(info.param.name); });

// Callers show message(): it must stay the failure, not a warning that came before it.
TEST(ErrorRecords, KeepsEveryRecordAndDescribesTheFirstFailure)
{
    const Error error({{"01000", 5701, "Changed database context to 'master'."},
                       {"42000", 4060, "Cannot open database \"BS\" requested by the login."},
                       {"28000", 18456, "Login failed for user 'sa'."}},
                      "unused");
    EXPECT_EQ(error.sqlState(), QStringLiteral("42000"));
    EXPECT_EQ(error.nativeError(), 4060);
    EXPECT_EQ(error.message(),
              QStringLiteral("Cannot open database \"BS\" requested by the login."));
    EXPECT_STREQ(error.what(), "Cannot open database \"BS\" requested by the login.");
    EXPECT_EQ(error.recordLines(),
              QStringList({"[01000] (5701) Changed database context to 'master'.",
                           "[42000] (4060) Cannot open database \"BS\" requested by the login.",
                           "[28000] (18456) Login failed for user 'sa'."}));
}

TEST(ErrorRecords, WarningsAloneDescribeTheFirstAndNoneGiveTheFallback)
{
    const Error warnings({{"01000", 0, "Can't open lib 'x.so' : file not found"}}, "unused");
    EXPECT_EQ(warnings.sqlState(), QStringLiteral("01000"));
    EXPECT_EQ(warnings.message(), QStringLiteral("Can't open lib 'x.so' : file not found"));

    const Error none({}, QStringLiteral("The connection failed."));
    EXPECT_EQ(none.recordLines(), QStringList({"[HY000] (0) The connection failed."}));
}

struct ScrubCase
{
    const char *name;
    QString odbc;
    QString password;
    QString echoed; // what a driver put in its message
    friend void PrintTo(const ScrubCase &c, std::ostream *out) { *out << c.name; }
};

class PasswordInFailureText : public testing::TestWithParam<ScrubCase>
{
};

TEST_P(PasswordInFailureText, IsMaskedInEveryRecord)
{
    const Error raw({{"01S00", 0, "Invalid attribute in " + GetParam().echoed},
                     {"08001", 0, GetParam().echoed + " failed"}},
                    {});
    const Error scrubbed = PasswordScrub(GetParam().odbc)(raw);
    ASSERT_EQ(scrubbed.records().size(), 2u);
    for (const QString &line : scrubbed.recordLines()) {
        EXPECT_FALSE(line.contains(GetParam().password)) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("******"))) << line.toStdString();
    }
    EXPECT_FALSE(QString::fromStdString(scrubbed.what()).contains(GetParam().password));
    EXPECT_EQ(scrubbed.nativeError(), 0);
    EXPECT_EQ(scrubbed.sqlState(), QStringLiteral("08001"));
}

const QString base = QStringLiteral("DRIVER={X};SERVER={h};UID={sa};");

INSTANTIATE_TEST_SUITE_P(
    Forms, PasswordInFailureText,
    testing::Values(ScrubCase {"WholeStringEchoed", base + "PWD={Secret9};DATABASE={db};",
                               "Secret9", base + "PWD={Secret9};DATABASE={db};"},
                    ScrubCase {"ValueAlone", base + "PWD={Secret9};DATABASE={db};", "Secret9",
                               "login with password Secret9"},
                    ScrubCase {"DoubledBraceEchoedRaw", base + "PWD={a}}b;c};DATABASE={db};",
                               "a}b;c", "PWD={a}}b;c}"},
                    ScrubCase {"DoubledBraceEchoedUnescaped", base + "PWD={a}}b;c};DATABASE={db};",
                               "a}b;c", "password a}b;c"},
                    ScrubCase {"FreeTdsBraceRule", base + "PWD={p}}q};DATABASE={db};", "p}}q",
                               "pw p}}q"},
                    ScrubCase {"UnbracedAndOtherKeyCase", "Driver=X;pwd=Plain1;Database=db",
                               "Plain1", "pwd=Plain1"},
                    ScrubCase {"Cjk", base + QStringLiteral("PWD={密码口令};DATABASE={db};"),
                               QStringLiteral("密码口令"), QStringLiteral("口令是 密码口令")},
                    ScrubCase {"EchoOfAnotherFormStillMasked", base + "PWD={Secret9};", "Secret9",
                               "Password = {Secret9}"}),
    [](const testing::TestParamInfo<ScrubCase> &info) { return std::string(info.param.name); });

TEST(PasswordInFailureText, EmptyPasswordChangesNothing)
{
    const QString text = QStringLiteral("Login failed for user 'sa'.");
    EXPECT_EQ(PasswordScrub(base + "PWD={};DATABASE={db};")(text), text);
}

struct TokenCase
{
    const char *name;
    QString password;
    QString text;
    QString expected;
    friend void PrintTo(const TokenCase &c, std::ostream *out) { *out << c.name; }
};

class PasswordInDriverText : public testing::TestWithParam<TokenCase>
{
};

TEST_P(PasswordInDriverText, GoesOnlyWhereItIsQuotedOrAWholeLongToken)
{
    const TokenCase &c = GetParam();
    QString braced = c.password;
    braced.replace(u'}', QStringLiteral("}}"));
    EXPECT_EQ(PasswordScrub(base + "PWD={" + braced + "};DATABASE={db};")(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordInDriverText,
    testing::Values(
        TokenCase {"ShortPasswordInsideANumber", "1", "[28000] (18456) Login failed for user 'sa'.",
                   "[28000] (18456) Login failed for user 'sa'."},
        TokenCase {"PasswordEqualToTheLogin", "sa", "Login failed for user 'sa'.",
                   "Login failed for user 'sa'."},
        TokenCase {"LongPasswordAlone", "Tq7-long-Secret",
                   "login with password Tq7-long-Secret rejected",
                   "login with password ****** rejected"},
        TokenCase {"PasswordEqualToARowCount", "1234",
                   QStringLiteral("人事资料导入完成 1234 行，另一表 12345 行"),
                   QStringLiteral("人事资料导入完成 ****** 行，另一表 12345 行")},
        TokenCase {"InsideLongerWords", "abcd", "tables xabcd, abcdx and db_abcd",
                   "tables xabcd, abcdx and db_abcd"},
        TokenCase {"PunctuationBoundsAToken", "abcd", "(abcd)", "(******)"},
        TokenCase {"ShortPasswordInABracedConnectionString", "1",
                   "bad DRIVER={X};UID={sa};PWD={1};DATABASE={db}; (18456)",
                   "bad DRIVER={X};UID={sa};PWD=******;DATABASE={db}; (18456)"},
        TokenCase {"UnbracedAnyCaseSpacesAroundEquals", "20", "Server=h;pwd = 20;Database=db",
                   "Server=h;pwd = ******;Database=db"},
        TokenCase {"BracedWithDoubledBraces", "a}b;1", "Password={a}}b;1};UID=sa",
                   "Password=******;UID=sa"},
        TokenCase {"BracedUpToBraceSemicolon", "p}q", "PWD={p}q};UID=sa", "PWD=******;UID=sa"},
        TokenCase {"QuotedValueEndsWithItsLine", "xy", QStringLiteral("第一行 PWD=xy\n第二行 2026"),
                   QStringLiteral("第一行 PWD=******\n第二行 2026")}),
    [](const testing::TestParamInfo<TokenCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::db
