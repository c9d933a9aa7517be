// Text comparison under the case-insensitive collation, trailing blanks, LIKE, IN, ordering,
// and text lengths: characters for nvarchar, code page 936 bytes for varchar.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

// Row 2 differs from row 1 only in case and two trailing blanks. Row 3 has a NULL name, row 4 a
// NULL code, and row 5 holds the LIKE wildcards _ and % as data.
class Comparisons : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create table t(id int, code varchar(10), name nvarchar(10))\n"
           "insert into t values (1, 'abc', N'张三'), (2, 'ABC  ', N'李四'), (3, 'Abd', NULL), "
           "(4, NULL, N'王五'), (5, 'a_c', N'x%y')");
    }
    // Pastes the condition unchanged and sorts by id, so ElementsAre can check both membership and
    // order.
    std::vector<std::string> ids(const std::string &where)
    {
        return rows("select id from t where " + where + " order by id");
    }
};

TEST_F(Comparisons, EqualityIgnoresCaseAndTrailingBlanks)
{
    EXPECT_THAT(ids("code = 'ABC'"), ElementsAre("1", "2"));
    // Row 4's NULL code makes both = and <> unknown, so it is left out here as well.
    EXPECT_THAT(ids("code <> 'abc'"), ElementsAre("3", "5"));
    EXPECT_THAT(ids("N'abc ' = code"), ElementsAre("1", "2"));
    EXPECT_THAT(ids("code in ('x', 'aBc')"), ElementsAre("1", "2"));
    // Only 'Abd' lies between the bounds once case is ignored. Row 5's 'a_c' sorts below 'ABC'.
    EXPECT_THAT(ids("code > 'ABC' and code < 'abz'"), ElementsAre("3"));
}

TEST_F(Comparisons, NullsMatchOnlyIsNull)
{
    EXPECT_THAT(ids("code is null"), ElementsAre("4"));
    // For row 4 the NOT is still unknown, so that row arrives only through the IS NULL branch.
    EXPECT_THAT(ids("not (code = 'abc') or code is null"), ElementsAre("3", "4", "5"));
    EXPECT_THAT(ids("isnull(name, '') = ''"), ElementsAre("3"));
    EXPECT_THAT(ids("coalesce(code, name) = N'王五'"), ElementsAre("4"));
}

TEST_F(Comparisons, LikeIsCaseInsensitiveWithSetsAndEscapes)
{
    EXPECT_THAT(ids("code like 'AB%'"), ElementsAre("1", "2", "3"));
    // [b] matches only b and _ matches any one character. Row 2 fails because LIKE does not
    // discard its two trailing blanks, unlike =.
    EXPECT_THAT(ids("code like 'a[b]_'"), ElementsAre("1", "3"));
    EXPECT_THAT(ids("code like 'a[^b]c'"), ElementsAre("5"));
    // '!' escapes the middle %, so the pattern matches any name that contains a literal %.
    EXPECT_THAT(ids("name like N'%!%%' escape '!'"), ElementsAre("5"));
    // NOT LIKE also leaves out row 3's NULL name.
    EXPECT_THAT(ids("name not like N'张%'"), ElementsAre("2", "4", "5"));
}

TEST_F(Comparisons, OrderingAndGroupingUseTheCollation)
{
    // 'Abd' sorts first. The equal 'abc' and 'ABC  ' then tie and are ordered by id, and 'a_c'
    // comes last.
    EXPECT_THAT(rows("select id from t where code is not null order by code desc, id"),
                ElementsAre("3", "1", "2", "5"));
    // 'abc' and 'ABC  ' fall into one group of 2, and the NULL code forms a group of its own.
    EXPECT_THAT(rows("select count(*) from t group by code order by count(*) desc, min(id)"),
                ElementsAre("2", "1", "1", "1"));
    // COUNT(DISTINCT) skips NULL and counts the equal 'abc' and 'ABC  ' once, which gives 3.
    EXPECT_THAT(rows("select count(distinct code), min(code), max(code) from t"),
                ElementsAre("3|a_c|Abd"));
}

TEST_F(Comparisons, ChineseSortsByPinyinAfterLatin)
{
    ok("create table names(n nvarchar(10))\n"
       "insert into names values (N'张'), (N'李'), (N'王'), (N'阿'), (N'b'), (N'A')");
    // Latin letters sort before Chinese characters, and the Chinese characters sort by pinyin: a,
    // li, wang, zhang.
    EXPECT_THAT(rows("select n from names order by n"),
                ElementsAre("A", "b", "阿", "李", "王", "张"));
    // n > N'b' keeps only the four Chinese names, which are numbered in descending order.
    EXPECT_THAT(rows("select row_number() over (order by n desc), n from names where n > N'b'"),
                ElementsAre("1|张", "2|王", "3|李", "4|阿"));
}

TEST_F(Comparisons, TextFunctions)
{
    // len drops trailing blanks. substring('abc', 0, 2) returns only 'a' because position 0 comes
    // before the first character. charindex is 1-based and ignores case.
    EXPECT_THAT(rows("select len('ab  '), len(N'张三'), upper('aBc'), lower('ABC'), "
                     "ltrim('  x'), rtrim('x  ') + '|', substring('abcdef', 2, 3), "
                     "substring('abc', 0, 2), replicate('ab', 3), left('abc', 2), right('abc', 2), "
                     "charindex('C', 'abcabc')"),
                ElementsAre("2|2|ABC|abc|x|x||bcd|a|ababab|ab|bc|3"));
    // ß and 中 have no upper form and stay unchanged, while the full-width ｚ becomes Ｚ.
    EXPECT_THAT(rows("select upper(N'straße écu ｚ中'), lower(N'ÉCOLE ДОМ')"),
                ElementsAre("STRAßE ÉCU Ｚ中|école дом"));
}

class TextLengths : public EngineTest
{
};

TEST_F(TextLengths, VarcharCountsCodePage936BytesAndNvarcharCharacters)
{
    ok("create table t(v varchar(4), n nvarchar(4))");
    ok("insert into t values ('中文', N'中文中文')");
    ok("insert into t values ('ab中', N'abcd')");
    // '中文a' takes 2+2+1 = 5 bytes in code page 936, one more than varchar(4) allows. The reported
    // value is the first 4 bytes.
    EXPECT_EQ(error("insert into t values ('中文a', NULL)").text,
              "String or binary data would be truncated in table 'master.dbo.t', column 'v'. "
              "Truncated value: '中文'.");
    // 'abc中' also takes 5 bytes, and cutting at 4 would split 中, so the reported value stops at
    // 'abc'.
    EXPECT_EQ(error("insert into t values ('abc中', NULL)").text,
              "String or binary data would be truncated in table 'master.dbo.t', column 'v'. "
              "Truncated value: 'abc'.");
    // nvarchar(4) counts characters, so five characters are refused even though none is wider than
    // another.
    EXPECT_EQ(error("insert into t values (NULL, N'中文中文中')").number, 2628);
    // Each varchar holds 4 bytes, and each nvarchar holds 4 UTF-16 units, which is 8 bytes.
    EXPECT_THAT(rows("select v, n, datalength(v), datalength(n) from t order by n"),
                ElementsAre("ab中|abcd|4|8", "中文|中文中文|4|8"));
}
