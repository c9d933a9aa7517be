// Unique indexes, UNIQUE and PRIMARY KEY constraints: the server's errors with the duplicate key,
// NULLs counted as equal, filtered indexes, IGNORE_DUP_KEY, and the catalogue views over them.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

class UniqueIndexesTest : public EngineTest
{
protected:
    UniqueIndexesTest()
    {
        ok("create table t (id int not null constraint PK_t primary key, code varchar(10), "
           "name nvarchar(20), grp int, constraint UQ_t_name unique (name, grp)); "
           "create unique index IX_t_code on t (code); "
           "create unique nonclustered index IX_t_grp on t (grp desc) where grp is not null "
           "and grp > 0; "
           "insert into t values (1, 'a', N'甲', 1), (2, null, N'乙', null)");
    }
};

struct DuplicateCase
{
    const char *name;
    const char *batch;
    int number;
    const char *text;
};

const DuplicateCase kDuplicateCases[] = {
    {"PrimaryKey", "insert into t values (1, 'b', N'丙', 2)", 2627,
     "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object "
     "'dbo.t'. The duplicate key value is (1)."},
    {"PrimaryKeyFromSelect", "insert into t select id, 'q', N'辛', 9 from t where id = 2", 2627,
     "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object "
     "'dbo.t'. The duplicate key value is (2)."},
    {"PrimaryKeyInLaterRow", "insert into t values (7, 'q', N'辛', 8), (1, 'r', N'壬', 9)", 2627,
     "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object "
     "'dbo.t'. The duplicate key value is (1)."},
    {"UniqueIndexIgnoresCase", "insert into t values (3, 'A', N'丙', 2)", 2601,
     "Cannot insert duplicate key row in object 'dbo.t' with unique index 'IX_t_code'. The "
     "duplicate key value is (A)."},
    {"UniqueIndexHoldsOneNull", "insert into t values (3, null, N'丙', 2)", 2601,
     "Cannot insert duplicate key row in object 'dbo.t' with unique index 'IX_t_code'. The "
     "duplicate key value is (<NULL>)."},
    {"UniqueConstraintNullEqual", "insert into t values (3, 'c', N'乙', null)", 2627,
     "Violation of UNIQUE KEY constraint 'UQ_t_name'. Cannot insert duplicate key in object "
     "'dbo.t'. The duplicate key value is (乙, <NULL>)."},
    {"FilteredIndexInsideFilter", "insert into t values (3, 'c', N'丙', 1)", 2601,
     "Cannot insert duplicate key row in object 'dbo.t' with unique index 'IX_t_grp'. The "
     "duplicate key value is (1)."},
    {"UpdateOntoAnotherKey", "update t set code = 'a' where id = 2", 2601,
     "Cannot insert duplicate key row in object 'dbo.t' with unique index 'IX_t_code'. The "
     "duplicate key value is (a)."},
    {"DuplicateWithinOneInsert", "insert into t values (3, 'x', N'丙', 5), (4, 'x', N'丁', 6)",
     2601,
     "Cannot insert duplicate key row in object 'dbo.t' with unique index 'IX_t_code'. The "
     "duplicate key value is (x)."},
};

class DuplicateKeyTest : public UniqueIndexesTest,
                         public ::testing::WithParamInterface<DuplicateCase>
{
};

TEST_P(DuplicateKeyTest, FailsTheStatementWithTheServersErrorAndKeepsTheRows)
{
    RecordingSink sink = run(GetParam().batch);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, GetParam().number);
    EXPECT_EQ(sink.errors[0].text, GetParam().text);
    ASSERT_FALSE(sink.notices.empty());
    EXPECT_EQ(sink.notices.back().number, 3621);
    EXPECT_THAT(rows("select id, code from t order by id"), ElementsAre("1|a", "2|NULL"));
}

INSTANTIATE_TEST_SUITE_P(Keys, DuplicateKeyTest, ::testing::ValuesIn(kDuplicateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UniqueIndexesTest, RowsOutsideTheFilterMayRepeatTheKey)
{
    ok("insert into t values (3, 'c', N'丙', null), (4, 'd', N'丁', -1), (5, 'e', N'戊', -1)");
    EXPECT_THAT(rows("select count(*) from t where grp = -1"), ElementsAre("2"));
}

TEST_F(UniqueIndexesTest, UpdateKeepingItsOwnKeyPasses)
{
    ok("update t set name = N'甲', code = 'a' where id = 1");
    EXPECT_THAT(rows("select code from t where id = 1"), ElementsAre("a"));
}

TEST_F(UniqueIndexesTest, IgnoreDupKeyDropsTheDuplicateRowsWithANotice)
{
    ok("create table k (v int); create unique index IX_k on k (v) with (ignore_dup_key = on); "
       "insert into k values (1)");
    RecordingSink sink = ok("insert into k values (1), (2), (2), (3)");
    ASSERT_FALSE(sink.notices.empty());
    EXPECT_EQ(sink.notices.front().number, 3604);
    EXPECT_EQ(sink.notices.front().text, "Duplicate key was ignored.");
    EXPECT_EQ(sink.rowCounts.back(), std::optional<std::uint64_t>(2));
    EXPECT_THAT(rows("select v from k order by v"), ElementsAre("1", "2", "3"));
    RecordedError update = error("update k set v = 1 where v = 2");
    EXPECT_EQ(update.number, 2601);
}

TEST_F(UniqueIndexesTest, AddConstraintAndDropIndex)
{
    ok("create table a (x int not null, y int); alter table a add constraint UQ_a unique (y); "
       "alter table a add constraint PK_a primary key (x); insert into a values (1, null)");
    EXPECT_EQ(error("insert into a values (2, null)").number, 2627);
    EXPECT_EQ(error("insert into a values (1, 5)").text,
              "Violation of PRIMARY KEY constraint 'PK_a'. Cannot insert duplicate key in object "
              "'dbo.a'. The duplicate key value is (1).");
    EXPECT_EQ(error("alter table a add constraint PK_b primary key (x)").number, 1779);
    EXPECT_EQ(error("drop index UQ_a on a").number, 3723);
    EXPECT_EQ(error("drop index nosuch on a").number, 3701);
    ok("create unique index IX_a_y on a (y); drop index IX_a_y on a");
}

TEST_F(UniqueIndexesTest, RefusedDefinitions)
{
    EXPECT_EQ(error("create unique index IX_t_code on t (name)").number, 1913);
    EXPECT_EQ(error("create index IX_z on t (nosuch)").number, 1911);
    ok("insert into t values (3, 'z', N'丙', null)");
    RecordedError duplicate = error("create unique index IX_dup on t (grp)");
    EXPECT_EQ(duplicate.number, 1505);
    EXPECT_EQ(duplicate.text,
              "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for "
              "the object name 'dbo.t' and the index name 'IX_dup'. The duplicate key value is "
              "(<NULL>).");
    EXPECT_EQ(error("alter table t drop column code").number, 5074);
}

TEST_F(UniqueIndexesTest, ChecksSurviveARebuildOfTheTable)
{
    ok("alter table t add extra int; alter table t drop column extra");
    EXPECT_EQ(error("insert into t values (9, 'a', N'庚', 7)").number, 2601);
}

TEST_F(UniqueIndexesTest, CatalogueViewsListTheIndexes)
{
    EXPECT_THAT(
        rows("select i.index_id, i.name, i.type_desc, i.is_unique, i.is_primary_key, "
             "i.is_unique_constraint, i.has_filter, i.filter_definition, i.is_disabled "
             "from sys.indexes i where i.object_id = object_id(N'dbo.t') order by i.index_id"),
        ElementsAre("1|PK_t|CLUSTERED|1|1|0|0|NULL|0", "2|UQ_t_name|NONCLUSTERED|1|0|1|0|NULL|0",
                    "3|IX_t_code|NONCLUSTERED|1|0|0|0|NULL|0",
                    "4|IX_t_grp|NONCLUSTERED|1|0|0|1|(grp is not null and grp > 0)|0"));
    EXPECT_THAT(rows("select i.name, ic.key_ordinal, c.name, ic.is_descending_key "
                     "from sys.indexes i join sys.index_columns ic on ic.object_id = i.object_id "
                     "and ic.index_id = i.index_id join sys.columns c on c.object_id = "
                     "ic.object_id and c.column_id = ic.column_id "
                     "where i.object_id = object_id(N'dbo.t') order by i.index_id, "
                     "ic.key_ordinal"),
                ElementsAre("PK_t|1|id|0", "UQ_t_name|1|name|0", "UQ_t_name|2|grp|0",
                            "IX_t_code|1|code|0", "IX_t_grp|1|grp|1"));
    EXPECT_THAT(
        rows("select k.name, k.type, k.type_desc, k.unique_index_id from "
             "sys.key_constraints k where k.parent_object_id = object_id(N't') "
             "order by k.name"),
        ElementsAre("PK_t|PK|PRIMARY_KEY_CONSTRAINT|1", "UQ_t_name|UQ|UNIQUE_CONSTRAINT|2"));
    ok("create table h (v int)");
    EXPECT_THAT(rows("select index_id, type_desc, name from sys.indexes "
                     "where object_id = object_id(N'h')"),
                ElementsAre("0|HEAP|NULL"));
}

} // namespace
