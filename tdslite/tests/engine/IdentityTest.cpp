// Identity columns: generated values from seed and increment, explicit values under
// IDENTITY_INSERT moving the seed, what DELETE and TRUNCATE do to it, SCOPE_IDENTITY().

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

class Identity : public EngineTest
{
protected:
    std::vector<std::string> ids(const std::string &table = "t")
    {
        return rows("select id from " + table + " order by id");
    }
};

TEST_F(Identity, GeneratedFromSeedAndIncrement)
{
    ok("create table t(id int identity(100, 5), v varchar(5))\n"
       "insert into t(v) values ('a'), ('b')\ninsert into t(v) select 'c'");
    EXPECT_THAT(ids(), ElementsAre("100", "105", "110"));
    EXPECT_THAT(rows("select scope_identity(), @@identity"), ElementsAre("110|110"));
}

TEST_F(Identity, NegativeIncrementCountsDown)
{
    ok("create table t(id int identity(0, -1), v int)\ninsert into t(v) values (1), (2)\n"
       "set identity_insert t on\ninsert into t(id, v) values (-10, 3)\nset identity_insert t off\n"
       "insert into t(v) values (4)");
    EXPECT_THAT(ids(), ElementsAre("-11", "-10", "-1", "0"));
}

TEST_F(Identity, ExplicitValuesMoveTheSeedPastThem)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1)\n"
       "set identity_insert t on\ninsert into t(id, v) values (50, 2), (7, 3)\n"
       "set identity_insert t off\ninsert into t(v) values (4)");
    EXPECT_THAT(ids(), ElementsAre("1", "7", "50", "51"));
}

TEST_F(Identity, ExplicitValuesBelowTheCurrentLeaveItAlone)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1), (2), (3)\n"
       "set identity_insert t on\ninsert into t(id, v) values (2, 9)\nset identity_insert t off\n"
       "insert into t(v) values (4)");
    EXPECT_THAT(ids(), ElementsAre("1", "2", "2", "3", "4"));
}

TEST_F(Identity, DeleteKeepsTheCounterAndTruncateResetsIt)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1), (2)\n"
       "delete from t\ninsert into t(v) values (3)");
    EXPECT_THAT(ids(), ElementsAre("3"));
    ok("truncate table t\ninsert into t(v) values (4)");
    EXPECT_THAT(ids(), ElementsAre("1"));
}

// The server never gives an identity value back: values drawn by a statement that fails, or by
// a transaction rolled back (by ROLLBACK, a trigger's ROLLBACK or an error that ends it) stay
// used, and so does an explicit value under IDENTITY_INSERT that moved the current value on.
TEST_F(Identity, FailedInsertKeepsTheValuesItDrew)
{
    ok("create table t(id int identity(1,1), v int check (v < 5))\ninsert into t(v) values (1)");
    EXPECT_EQ(error("insert into t(v) values (2), (7)").number, 547);
    ok("insert into t(v) values (3)");
    EXPECT_THAT(ids(), ElementsAre("1", "4"));
    EXPECT_THAT(rows("select ident_current('t')"), ElementsAre("4"));
}

TEST_F(Identity, RollbacksKeepTheValuesUsed)
{
    struct Case
    {
        const char *name;
        const char *batch;
        const char *current; // IDENT_CURRENT after the batch
        const char *ids; // the table's ids after one more insert
    };
    const Case cases[] = {
        {"a transaction's generated values",
         "begin tran\ninsert into t(v) values (1), (2), (3)\nrollback", "3", "4"},
        {"an explicit value under IDENTITY_INSERT",
         "begin tran\nset identity_insert t on\ninsert into t(id, v) values (40, 1)\n"
         "set identity_insert t off\nrollback",
         "40", "41"},
        {"a conversion error ending the transaction",
         "begin tran\ninsert into t(v) values (1), (2)\ninsert into t(v) select 'x'", "2", "3"},
        {"a failed statement inside a transaction, then ROLLBACK",
         "begin tran\ninsert into t(v) values (1)\ninsert into t(v) values (2), (7)\n"
         "rollback",
         "3", "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ok("create table t(id int identity(1,1), v int check (v < 5))");
        run(c.batch);
        EXPECT_THAT(rows("select @@trancount, ident_current('t')"),
                    ElementsAre(std::string("0|") + c.current));
        ok("insert into t(v) values (4)");
        EXPECT_THAT(ids(), ElementsAre(c.ids));
        ok("drop table t");
    }
}

TEST_F(Identity, TriggerRollbackKeepsTheValues)
{
    ok("create table t(id int identity(1,1), v int)");
    ok("create trigger undo on t after insert as rollback");
    EXPECT_EQ(error("insert into t(v) values (1), (2)").number, 3609);
    ok("drop trigger undo");
    EXPECT_THAT(rows("select count(*), ident_current('t') from t"), ElementsAre("0|2"));
    ok("insert into t(v) values (3)");
    EXPECT_THAT(ids(), ElementsAre("3"));
}

TEST_F(Identity, RolledBackValuesStayUsedForOtherSessions)
{
    ok("create table t(id int identity(10, 10), v int)\nbegin tran\n"
       "insert into t(v) values (1), (2)");
    ok("rollback");
    auto other = open();
    ok(*other, "insert into t(v) values (3)");
    EXPECT_THAT(ids(), ElementsAre("30"));
}

TEST_F(Identity, CounterSurvivesAnotherSessionAndARestart)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1)");
    auto other = open();
    ok(*other, "insert into t(v) values (2)");
    other.reset();
    session_.reset();
    engine_ = std::make_unique<tdslite::engine::Engine>(directory_);
    ok("insert into t(v) values (3)");
    EXPECT_THAT(ids(), ElementsAre("1", "2", "3"));
}

TEST_F(Identity, IdentityInsertIsPerSessionAndSwitchesBetweenTables)
{
    ok("create table t(id int identity(1,1), v int)\ncreate table u(id int identity(1,1), v int)");
    ok("set identity_insert t on");
    auto other = open();
    auto sink = run(*other, "insert into t(id, v) values (5, 1)");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 544);
    ok("insert into t(id, v) values (5, 1)\nset identity_insert t off\nset identity_insert u on\n"
       "insert into u(id, v) values (9, 1)");
    EXPECT_THAT(ids("u"), ElementsAre("9"));
}

TEST_F(Identity, InsertWithoutColumnListWhileOnIsRefused)
{
    ok("create table t(id int identity(1,1), v int)\nset identity_insert t on");
    EXPECT_EQ(error("insert into t values (1, 2)").number, 8101);
}

TEST_F(Identity, UpdatingTheIdentityColumnIsRefused)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1)");
    EXPECT_EQ(error("update t set id = 5").text, "Cannot update identity column 'id'.");
}

// IDENT_CURRENT gives the seed until the table first holds a row, and again after TRUNCATE
// TABLE; sys.identity_columns.last_value is NULL then. DELETE changes neither.
TEST_F(Identity, CurrentValueThroughTheTablesLife)
{
    ok("create table t(id int identity(7, 3), v int)\ncreate table plain(v int)");
    const std::string query = "select ident_current('t'), ident_seed('t'), ident_incr('t'), "
                              "c.name, c.column_id, c.seed_value, c.increment_value, "
                              "c.last_value, c.is_identity from sys.identity_columns c "
                              "where c.object_id = object_id('t')";
    struct Step
    {
        const char *batch;
        const char *expected;
    };
    const Step steps[] = {
        {"", "7|7|3|id|1|7|3|NULL|1"},
        {"insert into t(v) values (1), (2)", "10|7|3|id|1|7|3|10|1"},
        {"begin tran\ninsert into t(v) values (3)\nrollback", "13|7|3|id|1|7|3|13|1"},
        {"delete from t", "13|7|3|id|1|7|3|13|1"},
        {"truncate table t", "7|7|3|id|1|7|3|NULL|1"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.batch);
        if (*step.batch)
            ok(step.batch);
        EXPECT_THAT(rows(query), ElementsAre(step.expected));
    }
    EXPECT_THAT(rows("select ident_current('plain'), ident_seed('missing'), ident_incr(null), "
                     "(select count(*) from sys.identity_columns)"),
                ElementsAre("NULL|NULL|NULL|1"));
}
