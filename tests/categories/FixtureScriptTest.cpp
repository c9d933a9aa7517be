// The fixture scripts take database names from tests, so names must reach the server as one
// identifier whatever they hold.

#include "Scripts.h"

#include <gtest/gtest.h>

namespace tdslite::fixtures {
namespace {

// One case of a database name: the label names the test instance, name goes into the scripts, and
// quoted is the exact bracketed identifier each script must carry.
struct NameCase
{
    const char *label;
    std::string_view name;
    std::string_view quoted;
};

// gtest calls this to print a parameter, so a failing case shows only its label, not the struct's
// bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

class DatabaseNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(DatabaseNames, AreQuotedAsOneIdentifierInEveryScript)
{
    const NameCase &c = GetParam();
    const std::string quoted(c.quoted);
    EXPECT_EQ(quoteIdentifier(c.name), quoted);
    // rfind from position 0 matches only at the very start, so a result of 0 means the script
    // opens by creating and then using the quoted database.
    EXPECT_EQ(schemaScript(c.name, sourceTables())
                  .rfind("CREATE DATABASE " + quoted + "\nGO\nUSE " + quoted + "\nGO\n", 0),
              0u);
    EXPECT_EQ(seedScript(c.name).rfind("USE " + quoted + "\nGO\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DatabaseNames,
                         testing::Values(NameCase {"Default", defaultSourceDatabase,
                                                   "[velquorYKT枫岭新城0329]"},
                                         NameCase {"Space", "CS db", "[CS db]"},
                                         NameCase {"Quote", "O'Brien", "[O'Brien]"},
                                         NameCase {"Bracket", "a]b]]", "[a]]b]]]]]"},
                                         NameCase {"Cjk", "BS松溪 商城", "[BS松溪 商城]"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(SeedScript, ScalingAddsRowsByDoublingUpToTheCount)
{
    // 5 base cards to 13: double to 10, then copy the 3 of the lowest identity.
    const std::string script = seedScript(defaultSourceDatabase, 13);
    const std::string cards = "INSERT INTO [park_cardinfo] (";
    size_t at = script.find(cards);
    ASSERT_NE(at, std::string::npos);
    // The first card insert holds the base rows; the second, the doubling step, copies every row
    // and so has no WHERE.
    at = script.find(cards, at + 1);
    ASSERT_NE(at, std::string::npos);
    const std::string first = script.substr(at, script.find("\nGO\n", at) - at);
    EXPECT_EQ(first.find(" WHERE "), std::string::npos);
    // The third insert tops up the last 3 by lowest AutoID, and no fourth may follow.
    at = script.find(cards, at + 1);
    ASSERT_NE(at, std::string::npos);
    const std::string last = script.substr(at, script.find("\nGO\n", at) - at);
    EXPECT_NE(last.find("SELECT TOP (3) "), std::string::npos);
    EXPECT_NE(last.find(" ORDER BY [AutoID]"), std::string::npos);
    EXPECT_EQ(script.find(cards, at + 1), std::string::npos);
}

} // namespace
} // namespace tdslite::fixtures
