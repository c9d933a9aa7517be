// TRY_CONVERT and TRY_CAST: NULL where CONVERT and CAST would fail, the value otherwise, and the
// functions present only where the version and the database's compatibility level have them.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

struct TryCase
{
    const char *name;
    const char *query; // over table v
    const char *value;
};

// Each failing case is one CONVERT refuses: 245, 8114, 241, 242 and 220.
const TryCase kTryCases[] = {
    {"TextIntoInt", "select try_convert(int, 'abc')", "NULL"},
    {"NumberTextIntoInt", "select try_convert(int, ' 42 ')", "42"},
    {"TextIntoFloat", "select try_cast('test' as float)", "NULL"},
    {"TextIntoDecimal", "select try_convert(decimal(9, 2), 'x1')", "NULL"},
    {"NumberTextIntoDecimal", "select try_cast('12.345' as decimal(9, 2))", "12.35"},
    {"TextIntoDateTime", "select try_convert(datetime, '2024-13-01')", "NULL"},
    {"DateOutOfRange", "select try_convert(datetime, '1700-01-01')", "NULL"},
    {"DateTextIntoDateTime", "select try_convert(datetime, '2024-02-03')",
     "2024-02-03 00:00:00.000"},
    {"OverflowOfTinyInt", "select try_convert(tinyint, 300)", "NULL"},
    {"NullValue", "select try_convert(int, null)", "NULL"},
    {"NullStyle", "select try_convert(varchar(30), getdate(), null)", "NULL"},
    {"StyleApplied", "select try_convert(varchar(10), dt, 112) from v where k = 1", "20240305"},
    // The tool's form: the text a column holds that would not convert, counted on the server.
    {"CountsTheRowsThatWouldFail",
     "select sum(case when s is not null and try_convert(float, s) is null then 1 else 0 end) "
     "from v",
     "2"},
};

class TryConversion : public EngineTest, public ::testing::WithParamInterface<TryCase>
{
protected:
    void SetUp() override
    {
        ok("create table v(k int, s varchar(20) null, dt datetime null)\n"
           "insert into v values (1, '1.5', '2024-03-05 06:07:08')\n"
           "insert into v values (2, 'abc', null)\n"
           "insert into v values (3, null, null)\n"
           "insert into v values (4, '2024-01-01', null)");
    }
};

TEST_P(TryConversion, GivesNullWhereTheConversionFails)
{
    const TryCase &c = GetParam();
    EXPECT_THAT(rows(c.query), ElementsAre(c.value));
}

INSTANTIATE_TEST_SUITE_P(Engine, TryConversion, ::testing::ValuesIn(kTryCases),
                         [](const auto &info) { return std::string(info.param.name); });

class TryConversionErrors : public EngineTest
{
};

// A conversion the server never allows is an error for TRY_CONVERT as well as for CONVERT.
TEST_F(TryConversionErrors, AConversionNeverAllowedStillFails)
{
    ok("create table b(i image)\ninsert into b values (0x01)");
    const RecordedError plain = error("select convert(int, i) from b");
    const RecordedError attempted = error("select try_convert(int, i) from b");
    EXPECT_EQ(plain.number, 529);
    EXPECT_EQ(attempted.number, 529);
    EXPECT_EQ(attempted.text, "Explicit conversion from data type image to int is not allowed.");
}

// A failed TRY_CONVERT stops nothing: the rest of the batch and the transaction go on.
TEST_F(TryConversionErrors, AFailedAttemptEndsNeitherTheBatchNorTheTransaction)
{
    ok("create table w(a int)");
    RecordingSink sink = run("begin transaction\n"
                             "insert into w select try_convert(int, 'x')\n"
                             "insert into w values (2)\n"
                             "commit");
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_THAT(rows("select isnull(a, -1) from w order by a"), ElementsAre("-1", "2"));
}

struct GateCase
{
    const char *name;
    const char *version;
    int level; // 0: the version's default
    const char *query;
    int error; // 0: answers `value`
    const char *value;
};

// TRY_CONVERT is a keyword, and so the function, from compatibility level 110 on; TRY_CAST is no
// keyword and works at every level of SQL Server 2012 and later; 2008 R2 has neither, and there
// the AS of TRY_CAST is a syntax error.
const GateCase kGateCases[] = {
    {"TryConvertAt110", "11.0.2100.60", 110, "select try_convert(int, 'x')", 0, "NULL"},
    {"TryConvertAt100", "11.0.2100.60", 100, "select try_convert(int, 'x')", 195,
     "'try_convert' is not a recognized built-in function name."},
    {"TryCastAt100", "12.0.2000.8", 100, "select try_cast('x' as int)", 0, "NULL"},
    {"TryConvertOn2008R2", "10.50.6000.34", 0, "select TRY_CONVERT(int, 'x')", 195,
     "'TRY_CONVERT' is not a recognized built-in function name."},
    {"TryCastOn2008R2", "10.50.6000.34", 0, "select try_cast('x' as int)", 156,
     "Incorrect syntax near the keyword 'AS'."},
    {"TryConvertOn2022", "16.0.1000.6", 0, "select try_convert(int, '7')", 0, "7"},
};

class TryConversionGate : public EngineTest, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(TryConversionGate, FollowsTheVersionAndTheLevel)
{
    const GateCase &c = GetParam();
    restartAs(c.version);
    ok("create database d");
    if (c.level != 0)
        ok("alter database d set compatibility_level = " + std::to_string(c.level));
    ok("use d");
    if (c.error == 0) {
        EXPECT_THAT(rows(c.query), ElementsAre(c.value));
        return;
    }
    const RecordedError e = error(c.query);
    EXPECT_EQ(e.number, c.error);
    EXPECT_EQ(e.text, c.value);
}

INSTANTIATE_TEST_SUITE_P(Engine, TryConversionGate, ::testing::ValuesIn(kGateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The level that counts is the current database's: the same query in another database of the
// same server gets the function.
TEST_F(TryConversionErrors, TheCurrentDatabasesLevelDecides)
{
    ok("create database old\ncreate database new");
    ok("alter database old set compatibility_level = 100");
    ok("use old");
    EXPECT_EQ(error("select try_convert(int, '1')").number, 195);
    ok("use new");
    EXPECT_THAT(rows("select try_convert(int, '1')"), ElementsAre("1"));
}

} // namespace
