// Implicit conversions where values are stored, and CAST/CONVERT, as the server does them.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

struct StoreCase
{
    const char *name;
    const char *columnType;
    const char *value; // a T-SQL expression
    const char *stored; // read back as text, or the error number prefixed by '!'
};

const StoreCase kStoreCases[] = {
    {"EmptyTextIntoInt", "int", "''", "0"},
    {"BlankTextIntoInt", "int", "'  '", "0"},
    {"DigitsIntoInt", "int", "' 42 '", "42"},
    {"SignedDigitsIntoBigint", "bigint", "'-9000000000'", "-9000000000"},
    {"LettersIntoInt", "int", "'abc'", "!245"},
    {"DecimalTextIntoInt", "int", "'1.5'", "!245"},
    {"IntOverflowsTinyint", "tinyint", "300", "!220"},
    {"DecimalIntoIntTruncates", "int", "2.9", "2"},
    {"TextIntoDecimalRounds", "decimal(10,2)", "'12.345'", "12.35"},
    {"EmptyTextIntoDecimal", "decimal(10,2)", "''", "!8114"},
    {"EmptyTextIntoMoney", "money", "''", "0.0000"},
    {"IntIntoDecimalOverflow", "decimal(4,2)", "123", "!8115"},
    {"ZeroIntoVarchar", "varchar(10)", "0", "0"},
    {"IntIntoVarchar", "varchar(10)", "-123", "-123"},
    {"DecimalIntoVarcharKeepsScale", "varchar(10)", "cast(1.5 as decimal(6,2))", "1.50"},
    {"MoneyIntoVarcharShowsTwoDecimals", "varchar(10)", "cast(1.2345 as money)", "1.23"},
    {"IntTooLongForVarchar", "varchar(2)", "12345", "!2628"},
    {"EmptyTextIntoChar", "char(3)", "''", "   "},
    {"TextIntoNChar", "nchar(3)", "N'中'", "中  "},
    {"TrailingBlanksBeyondLengthAreDropped", "varchar(3)", "'abc   '", "abc"},
    {"IsoTextIntoDatetime", "datetime", "'2024-02-29 13:45:10.127'", "2024-02-29 13:45:10.127"},
    {"CompactDateIntoDatetime", "datetime", "'20240301'", "2024-03-01 00:00:00.000"},
    {"SlashedDateIntoDatetime", "datetime", "'2024/3/1 8:05'", "2024-03-01 08:05:00.000"},
    {"DatetimeRoundsToThreeHundredths", "datetime", "'2024-01-01 00:00:00.001'",
     "2024-01-01 00:00:00.000"},
    {"EmptyTextIntoDatetime", "datetime", "''", "1900-01-01 00:00:00.000"},
    {"BadDateIntoDatetime", "datetime", "'2024-02-30'", "!241"},
    {"IntIntoDatetimeCountsDays", "datetime", "1", "1900-01-02 00:00:00.000"},
    {"TrueTextIntoBit", "bit", "'TRUE'", "1"},
    {"NonZeroIntoBit", "bit", "-5", "1"},
    {"TextIntoFloat", "float", "'1e3'", "1000"},
    {"TextIntoVarbinary", "varbinary(4)", "'AB'", "0x4142"},
    {"NonGbkCharacterBecomesQuestionMark", "varchar(5)", "N'a€😀'", "a€?"},
};

} // namespace

class StoreConversion : public EngineTest, public ::testing::WithParamInterface<StoreCase>
{
};

TEST_P(StoreConversion, IntoColumn)
{
    const StoreCase &c = GetParam();
    ok(std::string("create table t(c ") + c.columnType + " null)");
    auto sink = run(std::string("insert into t(c) values (") + c.value + ")");
    if (c.stored[0] == '!') {
        ASSERT_EQ(sink.errors.size(), 1u);
        EXPECT_EQ(sink.errors[0].number, std::stoi(c.stored + 1)) << sink.errors[0].text;
        EXPECT_TRUE(rows("select c from t").empty());
        return;
    }
    ASSERT_TRUE(sink.errors.empty()) << sink.errors[0].text;
    EXPECT_THAT(rows("select c from t"), ElementsAre(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Engine, StoreConversion, ::testing::ValuesIn(kStoreCases),
                         [](const auto &info) { return std::string(info.param.name); });

class Conversions : public EngineTest
{
};

TEST_F(Conversions, InsertSelectConvertsEveryRowInsideOneStatement)
{
    ok("create table src(a varchar(10), b varchar(20), c int)\n"
       "create table dst(a int not null, b datetime null, c varchar(5) null)\n"
       "insert into src values ('7', '2023-01-02 03:04:05', 0), ('', NULL, 12345), "
       "(' 9', '2023-12-31', -1)");
    ok("insert into dst(a, b, c) select a, b, c from src");
    EXPECT_THAT(
        rows("select a, b, c from dst order by a"),
        ElementsAre("0|NULL|12345", "7|2023-01-02 03:04:05.000|0", "9|2023-12-31 00:00:00.000|-1"));
}

TEST_F(Conversions, OneBadRowFailsTheWholeInsertSelect)
{
    ok("create table src(a varchar(10))\ncreate table dst(a int)\n"
       "insert into src values ('1'), ('x2'), ('3')");
    EXPECT_EQ(error("insert into dst select a from src").text,
              "Conversion failed when converting the varchar value 'x2' to data type int.");
    EXPECT_THAT(rows("select count(*) from dst"), ElementsAre("0"));
}

TEST_F(Conversions, CastAndConvert)
{
    EXPECT_THAT(rows("select cast('12' as int) + 1, cast(3.456 as decimal(5,1)), "
                     "cast('abcdef' as varchar(3)), convert(varchar(10), 42), "
                     "convert(varchar(19), cast('2024-05-06 07:08:09' as datetime), 120), "
                     "convert(varchar(8), cast('2024-05-06' as datetime), 112)"),
                ElementsAre("13|3.5|abc|42|2024-05-06 07:08:09|20240506"));
}

TEST_F(Conversions, ArithmeticFollowsTypePrecedence)
{
    EXPECT_THAT(rows("select 7 / 2, 7 % 3, 7.0 / 2, '5' + 1, 'a' + 'b', 1.5 * 2, -(3)"),
                ElementsAre("3|1|3.500000|6|ab|3.0|-3"));
    EXPECT_EQ(error("select 'x' + 1").number, 245);
}

TEST_F(Conversions, ComparisonConvertsTextToTheOtherSidesType)
{
    ok("create table t(n int, d datetime)\ninsert into t values (10, '2024-01-15')");
    EXPECT_THAT(rows("select n from t where n = '10' and d > '2024-01-01' and d < '20240201'"),
                ElementsAre("10"));
    EXPECT_EQ(error("select n from t where n = 'ten'").number, 245);
}

TEST_F(Conversions, DateArithmetic)
{
    EXPECT_THAT(
        rows("select dateadd(day, 1, '2024-02-28'), dateadd(month, 1, '2024-01-31'), "
             "dateadd(yy, -1, '2024-02-29 10:00'), dateadd(mi, 90, '2024-12-31 23:00'), "
             "datediff(day, '2024-01-01 23:59', '2024-01-02 00:01'), "
             "datediff(month, '2023-12-31', '2024-01-01'), datediff(hh, '2024-01-02', "
             "'2024-01-01')"),
        ElementsAre("2024-02-29 00:00:00.000|2024-02-29 00:00:00.000|2023-02-28 10:00:00.000|"
                    "2025-01-01 00:30:00.000|1|1|-24"));
    EXPECT_EQ(error("select dateadd(fortnight, 1, getdate())").number, 155);
}
