// SELECT, UPDATE and DELETE beyond the tool's copies: what the fixtures, the seeder and the
// tests of other parts run.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

class Queries : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create table dept(id int primary key, name nvarchar(20) not null)\n"
           "create table emp(id int identity(1,1), dept int null, name varchar(20), pay money "
           "null)\n"
           "insert into dept values (1, N'总部'), (2, N'财务')\n"
           "insert into emp(dept, name, pay) values (1, 'ann', 100), (1, 'bob', 250.5), "
           "(2, 'cy', NULL), (NULL, 'dan', 80)");
    }
};

TEST_F(Queries, TopOrderByAliasesAndOrdinals)
{
    EXPECT_THAT(rows("select top 2 name as n from emp order by n desc"), ElementsAre("dan", "cy"));
    EXPECT_THAT(rows("select top (1) name, pay from emp order by 2 desc"),
                ElementsAre("bob|250.5000"));
    EXPECT_THAT(rows("select [n] = name from emp where id = 1"), ElementsAre("ann"));
}

TEST_F(Queries, CaseForms)
{
    EXPECT_THAT(rows("select name, case dept when 1 then 'hq' when 2 then 'fin' else 'none' end, "
                     "case when pay > 90 then 1 else 0 end from emp order by id"),
                ElementsAre("ann|hq|1", "bob|hq|1", "cy|fin|0", "dan|none|0"));
}

TEST_F(Queries, JoinsAndAggregates)
{
    EXPECT_THAT(rows("select d.name, count(e.id), sum(e.pay), min(e.name) from dept d "
                     "left join emp e on e.dept = d.id group by d.name order by d.name"),
                ElementsAre("财务|1|NULL|cy", "总部|2|350.5000|ann"));
    EXPECT_THAT(rows("select count(*), count(pay), avg(id), max(pay) from emp"),
                ElementsAre("4|3|2|250.5000"));
    EXPECT_THAT(rows("select dept, count(*) from emp group by dept having count(*) > 1"),
                ElementsAre("1|2"));
}

TEST_F(Queries, SubqueriesAndSetMembership)
{
    EXPECT_THAT(
        rows("select name from emp where dept in (select id from dept where name = N'财务')"),
        ElementsAre("cy"));
    EXPECT_THAT(
        rows("select name from emp e where not exists (select 1 from dept d where d.id = e.dept) "
             "order by name"),
        ElementsAre("dan"));
    EXPECT_THAT(rows("select (select count(*) from dept), name from emp where id between 2 and 3 "
                     "and name not in ('cy')"),
                ElementsAre("2|bob"));
    EXPECT_THAT(
        rows("select x.n from (select name as n from emp where id < 3) as x order by x.n desc"),
        ElementsAre("bob", "ann"));
    EXPECT_THAT(
        rows("select name from emp where id = 1 union all select name from dept where id = 2 "
             "union select 'ann' order by 1"),
        ElementsAre("ann", "财务"));
}

TEST_F(Queries, UpdateAndDeleteCountRows)
{
    auto sink = ok("update emp set pay = isnull(pay, 0) + 1, name = upper(name) where dept = 1\n"
                   "select @@rowcount\ndelete top (1) from emp where pay is null\n"
                   "delete from emp where name like 'D%'");
    EXPECT_THAT(sink.rowCounts[0], ::testing::Optional(2u));
    EXPECT_EQ(sink.results[0].rows[0][0], "2");
    EXPECT_THAT(sink.rowCounts[2], ::testing::Optional(1u));
    EXPECT_THAT(sink.rowCounts[3], ::testing::Optional(1u));
    EXPECT_THAT(rows("select name, pay from emp order by id"),
                ElementsAre("ANN|101.0000", "BOB|251.5000"));
    EXPECT_THAT(rows("delete from emp where id = 1\nset nocount off\nselect @@rowcount"),
                ElementsAre("0"));
}

TEST_F(Queries, NocountHidesRowCounts)
{
    auto sink = ok("set nocount on\ndelete from emp where id = 1\nselect 1\nset nocount off\n"
                   "delete from emp where id = 2");
    EXPECT_EQ(sink.rowCounts[1], std::nullopt);
    EXPECT_EQ(sink.rowCounts[2], std::nullopt);
    EXPECT_THAT(sink.rowCounts[4], ::testing::Optional(1u));
}

TEST_F(Queries, BlocksElseCommentsAndStatementsOnOneLine)
{
    auto sink
        = ok("/* header\n comment */ if (select count(*) from emp) > 10 begin select 'many' end "
             "else begin -- a note\n select 'few' select 'two'; end\n"
             "select 1 select 2");
    ASSERT_EQ(sink.results.size(), 4u);
    EXPECT_EQ(sink.results[0].rows[0][0], "few");
    EXPECT_EQ(sink.results[3].rows[0][0], "2");
}

TEST_F(Queries, PrimaryKeyRejectsDuplicatesCaseInsensitively)
{
    ok("create table k(code varchar(5) primary key)\ninsert into k values ('ab')");
    EXPECT_EQ(error("insert into k values ('AB ')").text,
              "Violation of PRIMARY KEY constraint 'PK__k'. Cannot insert duplicate key in object "
              "'dbo.k'. The duplicate key value is (AB ).");
    ok("create table k2(a int, b int, constraint PK_k2 primary key (a, b))\n"
       "insert into k2 values (1, 1), (1, 2)");
    EXPECT_EQ(error("update k2 set b = 1").text,
              "Violation of PRIMARY KEY constraint 'PK_k2'. Cannot insert duplicate key in object "
              "'dbo.k2'. The duplicate key value is (1, 1).");
}

TEST_F(Queries, DefaultsFillOmittedColumns)
{
    ok("create table d(id int identity(1,1), n int not null default 5, s varchar(5) default 'x', "
       "at datetime default getdate())\ninsert into d default values\n"
       "insert into d(n) values (default)\ninsert into d(s) values (NULL)");
    EXPECT_THAT(rows("select n, s, case when at is null then 0 else 1 end from d order by id"),
                ElementsAre("5|x|1", "5|x|1", "5|NULL|1"));
}

TEST_F(Queries, PrintSendsAMessage)
{
    auto sink = ok("print N'完成 ' + cast(3 as varchar(5))");
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(sink.notices[0].text, "完成 3");
}

TEST_F(Queries, GroupingRulesAndOverflowAreEnforced)
{
    EXPECT_EQ(error("select name, count(*) from emp").text,
              "Column 'emp.name' is invalid in the select list because it is not contained in "
              "either an aggregate function or the GROUP BY clause.");
    EXPECT_EQ(error("select e.* from emp e group by e.dept").number, 8120);
    EXPECT_THAT(rows("select dept + 1, count(*) from emp where dept is not null group by dept + 1 "
                     "order by 1"),
                ElementsAre("2|2", "3|1"));
    EXPECT_EQ(error("select 2147483647 + id from emp").number, 8115);
    EXPECT_THAT(rows("select cast(2147483647 as bigint) + 1"), ElementsAre("2147483648"));
}

// The server takes conditions of hundreds of terms (a comparison of every column of a wide
// table); so must the engine, whatever the depth SQLite's own parser allows.
TEST_F(Queries, LongChainsOfAndAndOr)
{
    std::string all = "1 = 1";
    std::string any = "1 = 2";
    for (int i = 0; i < 300; ++i) {
        all += " and " + std::to_string(i) + " = " + std::to_string(i);
        any += " or " + std::to_string(i) + " = " + std::to_string(i + 1);
    }
    EXPECT_THAT(rows("select case when " + all + " then 1 else 0 end, case when " + any
                     + " then 1 else 0 end, case when (" + any + ") or 7 = 7 then 1 else 0 end, "
                     + "case when (" + all + ") and 7 = 8 then 1 else 0 end"),
                ElementsAre("1|0|1|0"));
}
