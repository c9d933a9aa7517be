// FULL [OUTER] JOIN: the server's rows (every left row with each match or NULLs, every right row
// that matched nothing; NULL keys match nothing; duplicates multiply), and lookups by index, so
// that two large sides join in about linear time.

#include "EngineFixture.h"

#include <sqlite3.h>

#include <atomic>

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// l and r share keys 2 (twice on each side) and 3 = 5 by bytes only; 1, 3 are only in l, 4 and 5
// only in r; each side has a row with NULL everywhere but its name. The names compare equal
// case-insensitively with trailing blanks ignored ('two' = N'TWO '), the bytes with trailing
// zeros ignored (0x02 = 0x0200, 0x0300 = 0x03).
const char *const kSides
    = "create table l(k int null, v varchar(10) null, b varbinary(4) null)\n"
      "create table r(k int null, w nvarchar(10) null, b varbinary(4) null)\n"
      "insert into l values (1, 'one', 0x01), (2, 'two', 0x02), (2, 'deux', 0x02), "
      "(3, 'three', 0x0300), (NULL, 'lnull', NULL)\n"
      "insert into r values (2, N'TWO ', 0x0200), (2, N'zwei', 0x02), (4, N'four', 0x04), "
      "(NULL, N'rnull', NULL), (5, N'one', 0x03)";

struct JoinCase
{
    const char *name;
    const char *query;
    std::vector<std::string> rows;
};

const std::vector<std::string> kByKey
    = {"NULL|four",  "NULL|one", "NULL|rnull", "deux|TWO ", "deux|zwei",
       "lnull|NULL", "one|NULL", "three|NULL", "two|TWO ",  "two|zwei"};

const JoinCase kJoinCases[] = {
    {"MatchesOnlyLeftOnlyRightAndNullKeys",
     "select l.v, r.w from l full outer join r on l.k = r.k order by l.v, r.w", kByKey},
    {"OperandsInEitherOrder", "select l.v, r.w from l full join r on r.k = l.k order by l.v, r.w",
     kByKey},
    {"TextKeysUnderTheCollation",
     "select l.k, r.k from l full join r on l.v = r.w order by l.k, r.k",
     {"NULL|NULL", "NULL|NULL", "NULL|2", "NULL|4", "1|5", "2|NULL", "2|2", "3|NULL"}},
    {"BinaryKeysIgnoreTrailingZeros",
     "select l.v, r.w from l full join r on l.b = r.b order by l.v, r.w",
     {"NULL|four", "NULL|rnull", "deux|TWO ", "deux|zwei", "lnull|NULL", "one|NULL", "three|one",
      "two|TWO ", "two|zwei"}},
    {"SeveralKeysAndAConditionOnBothSides",
     "select l.v, r.w from l full join r on l.k = r.k and l.b = r.b and r.w <> l.v + 'x' "
     "and r.w <> N'zwei' order by l.v, r.w",
     {"NULL|four", "NULL|one", "NULL|rnull", "NULL|zwei", "deux|TWO ", "lnull|NULL", "one|NULL",
      "three|NULL", "two|TWO "}},
    {"AConditionOnOneSideOnly",
     "select l.v, r.w from l full join r on l.k = r.k and l.v = 'two' order by l.v, r.w",
     {"NULL|four", "NULL|one", "NULL|rnull", "deux|NULL", "lnull|NULL", "one|NULL", "three|NULL",
      "two|TWO ", "two|zwei"}},
    {"NoEquality",
     "select l.v, r.w from l full join r on l.k + 3 < r.k order by l.v, r.w",
     {"NULL|four", "NULL|rnull", "NULL|TWO ", "NULL|zwei", "deux|NULL", "lnull|NULL", "one|one",
      "three|NULL", "two|NULL"}},
    {"WhereOverTheJoinedRows",
     "select l.v, r.w from l full join r on l.k = r.k where l.k is null or r.k is null "
     "order by l.v, r.w",
     {"NULL|four", "NULL|one", "NULL|rnull", "lnull|NULL", "one|NULL", "three|NULL"}},
    {"Aggregates",
     "select count(*), count(l.k), count(r.k), sum(case when l.k = r.k then 1 else 0 end) "
     "from l full join r on l.k = r.k",
     {"10|6|6|4"}},
    {"GroupedByEitherSidesKey",
     "select isnull(l.k, r.k), count(*) from l full join r on l.k = r.k "
     "group by isnull(l.k, r.k) order by 1",
     {"NULL|2", "1|1", "2|4", "3|1", "4|1", "5|1"}},
    {"DerivedTablesWithComputedColumns",
     "select t.x, s.y from (select cast(k * 10 as varchar(5)) as x from l where k > 1) t "
     "full outer join (select k * 10 as y from r) s on t.x = s.y order by s.y, t.x",
     {"NULL|NULL", "30|NULL", "20|20", "20|20", "20|20", "20|20", "NULL|40", "NULL|50"}},
    {"KeyExpressionsOnBothSides",
     "select l.v, r.w from l full join r on l.k * 2 = r.k + r.k order by l.v, r.w", kByKey},
    {"TheComparisonsShape",
     "select sum(case when s.p is null then 1 else 0 end), sum(case when t.p is null then 1 "
     "else 0 end), sum(case when t.p = 1 and s.p = 1 and not (t.b = s.b and t.n = s.n) then 1 "
     "else 0 end) from (select 1 p, k k0, convert(varbinary(max), upper(v)) b, datalength(v) n "
     "from l where k is not null) t full outer join (select 1 p, k k0, convert(varbinary(max), "
     "convert(varchar(10), upper(rtrim(w)))) b, datalength(convert(varchar(10), rtrim(w))) n "
     "from r where k is not null) s on t.k0 = s.k0",
     {"2|2|3"}},
    {"InADerivedTable",
     "select count(*) from (select l.k lk, r.k rk from l full join r on l.k = r.k) j "
     "where j.rk is not null",
     {"6"}},
    {"CorrelatedWithAnOuterQuery",
     "select o.k, (select count(r.k) from l full join r on l.k + o.k = r.k) "
     "from (select 1 k union all select 2) o order by o.k",
     {"1|4", "2|5"}},
    {"TopAndDistinct",
     "select distinct top 3 isnull(l.k, r.k) from l full join r on l.k = r.k "
     "where isnull(l.k, r.k) is not null order by 1",
     {"1", "2", "3"}},
    {"FollowedByAnotherJoin",
     "select count(*) from l full join r on l.k = r.k full join l x on x.k = l.k",
     {"15"}},
};

class FullJoin : public EngineTest, public ::testing::WithParamInterface<JoinCase>
{
};

TEST_P(FullJoin, GivesTheServersRows)
{
    ok(kSides);
    EXPECT_THAT(rows(GetParam().query), ElementsAreArray(GetParam().rows)) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Engine, FullJoin, ::testing::ValuesIn(kJoinCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedJoin
{
    const char *name;
    const char *query;
    int number;
};

const RefusedJoin kRefusedJoins[] = {
    {"AmbiguousColumn", "select * from l full join r on k = k", 209},
    {"UnknownColumn", "select * from l full join r on l.nope = r.k", 207},
    {"UnboundQualifier", "select * from l full join r on x.k = r.k", 4104},
    {"SameExposedName", "select * from l full join l on l.k = l.k", 1013},
    {"NotACondition", "select * from l full join r on l.k", 4145},
    {"KeyThatDoesNotConvert", "select * from l full join r on l.k = r.w", 245},
};

class FullJoinRefused : public EngineTest, public ::testing::WithParamInterface<RefusedJoin>
{
};

TEST_P(FullJoinRefused, WithTheServersError)
{
    ok(kSides);
    EXPECT_EQ(error(GetParam().query).number, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Engine, FullJoinRefused, ::testing::ValuesIn(kRefusedJoins),
                         [](const auto &info) { return std::string(info.param.name); });

class FullJoinColumns : public EngineTest
{
};

TEST_F(FullJoinColumns, KeepTheirNamesAndTypesAndMayAllBeNull)
{
    ok("create table a(id int not null, name varchar(5) not null)\n"
       "create table b(id int not null, code bigint not null)\n"
       "insert into a values (1, 'x'), (2, 'y')\ninsert into b values (2, 20), (3, 30)");
    const char *const query = "select * from a full join b on a.id = b.id order by a.id, b.id";
    const RecordingSink sink = ok(query);
    const auto &result = sink.results.at(0);
    ASSERT_EQ(result.columns.size(), 4u);
    const char *names[] = {"id", "name", "id", "code"};
    using tdslite::TypeId;
    const TypeId types[] = {TypeId::Int, TypeId::VarChar, TypeId::Int, TypeId::BigInt};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(utf8(result.columns[i].name), names[i]);
        EXPECT_EQ(result.columns[i].type.id, types[i]);
        EXPECT_TRUE(result.columns[i].nullable) << names[i];
    }
    EXPECT_EQ(result.columns[1].type.length, 5);
    EXPECT_THAT(rows(query), ElementsAre("NULL|NULL|3|30", "1|x|NULL|NULL", "2|y|2|20"));
    EXPECT_THAT(rows("select a.name as n, b.code from a full join b on a.id = b.id "
                     "where b.code is null"),
                ElementsAre("x|NULL"));
}

// SQLite says through its log each time it builds an automatic index for a statement.
std::atomic<int> automaticIndexes {0};

void countAutomaticIndexes(void *, int code, const char *)
{
    if (code == SQLITE_WARNING_AUTOINDEX)
        ++automaticIndexes;
}

// 20,000 rows a side, which nested loops would compare 400 million times: both lookups of the
// join, left to right and right to left, must go through an index SQLite builds for the
// statement.
class LargeFullJoin : public EngineTest
{
protected:
    static void SetUpTestSuite() { logTo(countAutomaticIndexes); }
    static void TearDownTestSuite() { logTo(nullptr); }

    // The log can be set only while SQLite is shut down, which needs no connection open.
    static void logTo(void (*callback)(void *, int, const char *))
    {
        ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
        ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_LOG, callback, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    }

    void SetUp() override
    {
        // Target ids 1..20000; source ids 1..20000, each holding the name of the target's id
        // one below it, but 'x' for the target's 6 and NULL at 1.
        ok("create table d(n int not null)\n"
           "insert into d values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)\n"
           "create table target(id int not null, name nvarchar(20) null)\n"
           "create table source(id int not null, name varchar(20) null)\n"
           "insert into target select n + 1, N'名字' + cast(n as nvarchar(10)) from (select "
           "a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n as n from d a, d b, d c, d e, "
           "d f) x where n < 20000\n"
           "insert into source select id + 1, case when id = 6 then 'x' else "
           "cast(name as varchar(20)) end from (select id, name from target) t "
           "where id < 20000\n"
           "insert into source values (1, NULL)");
    }
};

TEST_F(LargeFullJoin, ByKeyLooksRowsUpByIndex)
{
    automaticIndexes = 0;
    // Keyed on the source's id less one: 20000 only in the target, 0 only in the source, the
    // name of 6 differs.
    EXPECT_THAT(
        rows("select sum(case when s.p is null then 1 else 0 end), sum(case when t.p is null "
             "then 1 else 0 end), sum(case when t.p = 1 and s.p = 1 and not (t.b = s.b and "
             "t.n = s.n) then 1 else 0 end), count(*) from (select 1 p, id k, convert("
             "varbinary(max), convert(varchar(20), name)) b, datalength(convert(varchar(20), "
             "name)) n from target) t full outer join (select 1 p, id - 1 k, convert("
             "varbinary(max), name) b, datalength(name) n from source) s on t.k = s.k"),
        ElementsAre("1|1|1|20001"));
    EXPECT_GE(automaticIndexes.load(), 2);
}

TEST_F(LargeFullJoin, ByEveryColumnsBytesLooksRowsUpByIndex)
{
    automaticIndexes = 0;
    // Names as multisets of their bytes: those of 6 and 20000 only in the target, 'x' only in
    // the source.
    EXPECT_THAT(
        rows("select sum(case when t.c is null then s.c else 0 end), sum(case when s.c is null "
             "then t.c else 0 end) from (select b, n, count(*) c from (select convert("
             "varbinary(max), convert(varchar(20), name)) b, datalength(convert(varchar(20), "
             "name)) n from target where id > 1) r group by b, n) t full outer join (select b, "
             "n, count(*) c from (select convert(varbinary(max), name) b, datalength(name) n "
             "from source where id > 2) r group by b, n) s on t.b = s.b and t.n = s.n"),
        ElementsAre("1|2"));
    EXPECT_GE(automaticIndexes.load(), 2);
}

} // namespace
