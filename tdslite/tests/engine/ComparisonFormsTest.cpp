// What a byte-exact comparison of two tables needs, as the server answers it: the bytes each type
// converts to as binary, DATALENGTH, binary equality (trailing 0x00 ignored, as trailing blanks are
// for text), and EXCEPT / INTERSECT (NULLs alike, each distinct row once, the collation's rules).

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct BinaryFormCase
{
    const char *name;
    const char *expression; // converted with CONVERT(varbinary(max), …) unless it converts itself
    const char *bytes;
};

// Integers, money and floats big-endian; decimal as precision, scale, 0x00, sign (1 positive)
// and the magnitude little-endian; datetime as days since 1900 then 1/300 s ticks; nvarchar as
// UTF-16LE and varchar in the collation's code page (936).
const BinaryFormCase kBinaryForms[] = {
    {"NVarcharIsUtf16LittleEndian", "N'ab'", "0x61006200"},
    {"VarcharIsCodePage936", "'a张'", "0x61D5C5"},
    {"IntIsFourBytesBigEndian", "cast(1 as int)", "0x00000001"},
    {"NegativeIntIsTwosComplement", "cast(-2 as int)", "0xFFFFFFFE"},
    {"BigintIsEightBytes", "cast(1 as bigint)", "0x0000000000000001"},
    {"SmallintIsTwoBytes", "cast(258 as smallint)", "0x0102"},
    {"TinyintIsOneByte", "cast(255 as tinyint)", "0xFF"},
    {"BitIsOneByte", "cast(1 as bit)", "0x01"},
    {"DatetimeIsDaysThenTicks", "cast('1900-01-02 00:00:01' as datetime)", "0x000000010000012C"},
    {"DatetimeBefore1900HasNegativeDays", "cast('1899-12-31' as datetime)", "0xFFFFFFFF00000000"},
    {"DatetimeThreeMillisecondsIsOneTick", "cast('1900-01-01 00:00:00.003' as datetime)",
     "0x0000000000000001"},
    {"DecimalOfNineteenDigits", "cast(1 as decimal(19,6))", "0x1306000140420F0000000000"},
    {"NegativeDecimalHasSignZero", "cast(-1 as decimal(19,6))", "0x1306000040420F0000000000"},
    {"DecimalOfFiveDigits", "cast(12.5 as decimal(5,2))", "0x05020001E2040000"},
    {"DecimalOfThirtyEightDigits", "cast(1 as decimal(38,0))",
     "0x2600000101000000000000000000000000000000"},
    {"MoneyIsTenThousandthsBigEndian", "cast(1 as money)", "0x0000000000002710"},
    {"NegativeMoney", "cast(-1 as money)", "0xFFFFFFFFFFFFD8F0"},
    {"SmallmoneyIsFourBytes", "cast(1 as smallmoney)", "0x00002710"},
    {"FloatIsIeeeBigEndian", "cast(1.5 as float)", "0x3FF8000000000000"},
    {"RealIsFourBytes", "cast(1.5 as real)", "0x3FC00000"},
    // A number is cut or padded on the left, text and binary on the right.
    {"ShorterBinaryOfANumberKeepsItsLowBytes", "CONVERT(binary(2), 123456)", "0xE240"},
    {"LongerBinaryOfANumberIsPaddedOnTheLeft", "CONVERT(binary(6), cast(1 as int))",
     "0x000000000001"},
    {"ShorterVarbinaryOfTextKeepsItsFirstBytes", "CONVERT(varbinary(2), 'abc')", "0x6162"},
    {"LongerBinaryOfTextIsPaddedOnTheRight", "CONVERT(binary(4), 'ab')", "0x61620000"},
};

} // namespace

class BinaryForm : public EngineTest, public ::testing::WithParamInterface<BinaryFormCase>
{
};

TEST_P(BinaryForm, AsTheServerConverts)
{
    const std::string expression = GetParam().expression;
    const std::string converted = expression.rfind("CONVERT(", 0) == 0
        ? expression
        : "CONVERT(varbinary(max), " + expression + ")";
    EXPECT_THAT(rows("select " + converted), ElementsAre(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Engine, BinaryForm, ::testing::ValuesIn(kBinaryForms),
                         [](const auto &info) { return std::string(info.param.name); });

class ComparisonForms : public EngineTest
{
};

TEST_F(ComparisonForms, DatalengthCountsStoredBytesAndIsNullForNull)
{
    EXPECT_THAT(rows("select datalength('ab '), datalength(N'ab '), datalength(cast(1 as int)), "
                     "datalength(0x0100)"),
                ElementsAre("3|6|4|2"));
    EXPECT_THAT(rows("select datalength(null), datalength(cast(null as int)), "
                     "datalength(cast(null as decimal(10,2)))"),
                ElementsAre("NULL|NULL|NULL"));
}

TEST_F(ComparisonForms, BinaryEqualityIgnoresTrailingZeroBytesOnly)
{
    auto holds = [this](const std::string &condition) {
        return rows("select case when " + condition + " then 1 else 0 end").at(0);
    };
    EXPECT_EQ(holds("0x01 = 0x0100"), "1");
    EXPECT_EQ(holds("0x = 0x00"), "1");
    EXPECT_EQ(holds("0x20 = 0x2020"), "0");
    EXPECT_EQ(holds("0x0001 = 0x01"), "0");
    EXPECT_EQ(holds("0x0001 > 0x00"), "1");
    // The length tells them apart.
    EXPECT_EQ(holds("0x01 = 0x0100 and datalength(0x01) = datalength(0x0100)"), "0");

    ok("create table b(v varbinary(4) null)\n"
       "insert into b values (0x01), (0x0100), (0x010000), (0x02), (0x), (0x00)");
    EXPECT_THAT(rows("select count(*), sum(datalength(v)) from b group by v order by min(v)"),
                ElementsAre("2|1", "3|6", "1|1"));
}

TEST_F(ComparisonForms, ExceptAndIntersectTreatNullsAsEqualAndKeepDistinctRows)
{
    ok("create table a(k int null, v varchar(10) null)\n"
       "create table b(k int null, v varchar(10) null)\n"
       "insert into a values (1, 'x'), (1, 'x'), (2, NULL), (NULL, 'n'), (3, 'y')\n"
       "insert into b values (2, NULL), (NULL, 'n'), (3, 'z')");
    EXPECT_THAT(rows("select k, v from a except select k, v from b order by k"),
                ElementsAre("1|x", "3|y"));
    EXPECT_THAT(rows("select k, v from a intersect select k, v from b order by k"),
                ElementsAre("NULL|n", "2|NULL"));
    EXPECT_THAT(rows("select k from b except select k from a"), IsEmpty());
}

TEST_F(ComparisonForms, ExceptComparesTextUnderTheCollation)
{
    // Case and trailing blanks ignored under the default collation, as by =.
    EXPECT_THAT(rows("select 'a' except select 'A  '"), IsEmpty());
    EXPECT_THAT(rows("select N'b ' intersect select N'B'"), ElementsAre("b "));
    // A binary collation tells case apart, and still ignores trailing blanks.
    EXPECT_THAT(rows("select 'a' collate Chinese_PRC_BIN2 except select 'A'"), ElementsAre("a"));
    EXPECT_THAT(rows("select 'a ' collate Latin1_General_BIN2 except select 'a'"), IsEmpty());
}

// The comparison's way of bringing text into a column's code page: through Unicode and back.
TEST_F(ComparisonForms, CodePageTextThroughUnicodeAndBack)
{
    ok("create table v(a varchar(6) null, c char(4) null)\n"
       "insert into v values ('a张 ', 'x'), (NULL, NULL), ('abcdef', 'yz')");
    EXPECT_THAT(rows("select CONVERT(varbinary(20), CAST(CAST(a AS nvarchar(6)) COLLATE "
                     "Chinese_PRC_CI_AS AS varchar(6))), datalength(CAST(CAST(c AS nvarchar(4)) "
                     "AS varchar(8))) from v order by c"),
                ElementsAre("NULL|NULL", "0x61D5C520|4", "0x616263646566|4"));
    // Into a narrower type the text is cut, as a conversion cuts it.
    EXPECT_THAT(rows("select CAST(CAST(a AS nvarchar(6)) AS varchar(2)) from v where c = 'yz'"),
                ElementsAre("ab"));
}

TEST_F(ComparisonForms, RefusesWhatItDoesNotImplement)
{
    RecordedError all = error("select 1 except all select 2");
    EXPECT_EQ(all.number, 156) << all.text;
    RecordedError count = error("select 1, 2 except select 1");
    EXPECT_EQ(count.number, 205) << count.text;
    // The server binds INTERSECT first; SQLite would combine left to right.
    RecordedError order = error("select 1 union select 2 intersect select 2");
    EXPECT_EQ(order.number, 40517) << order.text;
    EXPECT_EQ(order.text, "'INTERSECT after UNION or EXCEPT' is not supported by tdslite.");
}

namespace {

struct ConvertedEqualityCase
{
    const char *name;
    const char *condition; // over a and b, two columns of the type given
    const char *type;
    const char *a;
    const char *b;
    const char *holds; // "1", "0" or "NULL" (unknown)
};

// Both sides of = applying the same conversions to stored values: the answer is the server's,
// whether the stored values are alike or not; NULL stays unknown where nothing replaces it.
const ConvertedEqualityCase kConvertedEqualities[] = {
    {"SameText", "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x)",
     "varchar(10)", "'x'", "'x'", "1"},
    {"TrailingBlankIsAnotherByte",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x)", "varchar(10)",
     "'x'", "'x '", "0"},
    {"CaseIsAnotherByte",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x)", "varchar(10)",
     "'x'", "'X'", "0"},
    {"BothNullReplaced",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x)", "varchar(10)",
     "NULL", "NULL", "1"},
    {"NullAndEmptyHaveTheSameReplacement",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x)", "varchar(10)",
     "NULL", "''", "1"},
    {"BothNullUnreplacedIsUnknown", "CONVERT(varbinary(14), a) = CONVERT(varbinary(14), b)",
     "varchar(10)", "NULL", "NULL", "NULL"},
    {"OneNullUnreplacedIsUnknown", "CONVERT(varbinary(14), a) = CONVERT(varbinary(14), b)",
     "nvarchar(10)", "N'x'", "NULL", "NULL"},
    {"UnicodeCase", "CONVERT(varbinary(24), a) = CONVERT(varbinary(24), b)", "nvarchar(10)", "N'é'",
     "N'É'", "0"},
    {"LengthOfBlankPadded", "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)", "varchar(10)",
     "'x'", "'x '", "0"},
    {"LengthOfNullAndEmpty", "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)", "varchar(10)",
     "NULL", "''", "0"},
    {"LengthOfEqualText", "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)", "nvarchar(10)",
     "N'ab'", "N'cd'", "1"},
    {"BinaryTrailingZeroStillIgnored", "CONVERT(varbinary(8), a) = CONVERT(varbinary(8), b)",
     "varbinary(4)", "0x01", "0x0100", "1"},
    {"EqualIntegers", "ISNULL(CONVERT(varbinary(8), a), 0x) = ISNULL(CONVERT(varbinary(8), b), 0x)",
     "int", "7", "7", "1"},
    {"DifferentIntegers",
     "ISNULL(CONVERT(varbinary(8), a), 0x) = ISNULL(CONVERT(varbinary(8), b), 0x)", "int", "7", "8",
     "0"},
    {"BytesAndLengthOfEqualText",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x) and "
     "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)",
     "varchar(10)", "'x'", "'x'", "1"},
    {"BytesAndLengthOfNullAndEmpty",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x) and "
     "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)",
     "varchar(10)", "NULL", "''", "0"},
    {"BytesAndLengthOfBothNull",
     "ISNULL(CONVERT(varbinary(14), a), 0x) = ISNULL(CONVERT(varbinary(14), b), 0x) and "
     "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)",
     "nvarchar(10)", "NULL", "NULL", "1"},
    {"BytesAndLengthOfTrailingBlank",
     "ISNULL(CONVERT(varbinary(24), a), 0x) = ISNULL(CONVERT(varbinary(24), b), 0x) and "
     "ISNULL(DATALENGTH(a), -1) = ISNULL(DATALENGTH(b), -1)",
     "nvarchar(10)", "N'x '", "N'x'", "0"},
    {"DecimalsOfOneScale", "CONVERT(varbinary(20), a) = CONVERT(varbinary(20), b)", "decimal(5,2)",
     "1.5", "1.50", "1"},
};

} // namespace

class ConvertedEquality : public EngineTest,
                          public ::testing::WithParamInterface<ConvertedEqualityCase>
{
};

TEST_P(ConvertedEquality, AnswersAsTheConversionsDo)
{
    const ConvertedEqualityCase &c = GetParam();
    ok(std::string("create table v(a ") + c.type + " null, b " + c.type + " null)\n"
       + "insert into v values (" + c.a + ", " + c.b + ")");
    const std::string answer = std::string("select case when ") + c.condition
        + " then '1' when not (" + c.condition + ") then '0' else 'NULL' end from v";
    EXPECT_THAT(rows(answer), ElementsAre(c.holds));
}

INSTANTIATE_TEST_SUITE_P(Engine, ConvertedEquality, ::testing::ValuesIn(kConvertedEqualities),
                         [](const auto &info) { return std::string(info.param.name); });
