#include "db/Error.h"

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

} // namespace
} // namespace qkq::db
