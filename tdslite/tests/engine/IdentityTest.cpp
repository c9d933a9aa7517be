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

// DBCC CHECKIDENT: each case runs on a fresh table t(id int identity(1,1)), first the setup,
// then the DBCC, then one insert.
TEST_F(Identity, CheckIdent)
{
    struct Case
    {
        const char *name;
        const char *setup;
        const char *dbcc;
        const char *message; // the first informational message
        const char *current; // IDENT_CURRENT after the DBCC
        const char *nextId; // the id the following insert gets
    };
    const Case cases[] = {
        {"NORESEED reports and changes nothing", "insert into t(v) values (1), (2)",
         "dbcc checkident ('t', noreseed)",
         "Checking identity information: current identity value '2', current column value '2'.",
         "2", "3"},
        {"NORESEED on a never used table", "", "dbcc checkident (t, noreseed)",
         "Checking identity information: current identity value 'NULL', current column value "
         "'NULL'.",
         "1", "1"},
        {"RESEED n on a table that held rows", "insert into t(v) values (1)\ndelete from t",
         "dbcc checkident ('dbo.t', reseed, 100)",
         "Checking identity information: current identity value '1', current column value "
         "'100'.",
         "100", "101"},
        {"RESEED n on a never used table", "", "dbcc checkident ('t', reseed, 100)",
         "Checking identity information: current identity value 'NULL', current column value "
         "'100'.",
         "100", "100"},
        {"RESEED n after TRUNCATE", "insert into t(v) values (1)\ntruncate table t",
         "dbcc checkident (N't', reseed, -5)",
         "Checking identity information: current identity value 'NULL', current column value "
         "'-5'.",
         "-5", "-5"},
        {"RESEED moves a value behind the rows up to them",
         "set identity_insert t on\ninsert into t(id, v) values (1, 1)\n"
         "set identity_insert t off\ndbcc checkident ('t', reseed, 0) with no_infomsgs\n"
         "set identity_insert t on\ninsert into t(id, v) values (8, 1)\nset identity_insert t off",
         "dbcc checkident ('t', reseed)",
         "Checking identity information: current identity value '8', current column value '8'.",
         "8", "9"},
        {"no option is RESEED", "insert into t(v) values (1)\ndbcc checkident ('t', reseed, 0)",
         "dbcc checkident ('t')",
         "Checking identity information: current identity value '0', current column value '1'.",
         "1", "2"},
        {"RESEED leaves a value beyond the rows", "insert into t(v) values (1), (2)\ndelete t",
         "dbcc checkident ('t', reseed)",
         "Checking identity information: current identity value '2', current column value "
         "'NULL'.",
         "2", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ok("create table t(id int identity(1,1), v int)");
        if (*c.setup)
            ok(c.setup);
        auto sink = ok(c.dbcc);
        ASSERT_EQ(sink.notices.size(), 2u);
        EXPECT_EQ(sink.notices[0].number, 7998);
        EXPECT_EQ(sink.notices[0].text, c.message);
        EXPECT_EQ(sink.notices[1].number, 2528);
        EXPECT_EQ(sink.notices[1].text,
                  "DBCC execution completed. If DBCC printed error messages, contact your "
                  "system administrator.");
        EXPECT_THAT(rows("select ident_current('t')"), ElementsAre(c.current));
        ok("insert into t(v) values (9)");
        EXPECT_THAT(rows("select max(id) from t"), ElementsAre(c.nextId));
        ok("drop table t");
    }
}

TEST_F(Identity, CheckIdentRefusalsAndSilence)
{
    ok("create table t(id int identity(1,1), v int)\ncreate table plain(v int)");
    auto missing = error("dbcc checkident ('nothere', reseed, 1)");
    EXPECT_EQ(missing.number, 2501);
    EXPECT_EQ(missing.text,
              "Cannot find a table or object with the name 'nothere'. Check the system catalog.");
    auto plain = error("dbcc checkident (plain)");
    EXPECT_EQ(plain.number, 7997);
    EXPECT_EQ(plain.text, "'plain' does not contain an identity column.");
    EXPECT_EQ(error("dbcc checkdb").number, 40517);

    auto quiet = ok("dbcc checkident ('t', reseed, 41) with no_infomsgs");
    EXPECT_TRUE(quiet.notices.empty());
    ok("insert into t(v) values (1)");
    EXPECT_THAT(ids(), ElementsAre("41"));
}

// The reseed is part of the user's transaction and is rolled back with it; values used stay
// used.
TEST_F(Identity, CheckIdentInsideATransaction)
{
    ok("create table t(id int identity(1,1), v int)\ninsert into t(v) values (1)");
    ok("begin tran\ndbcc checkident ('t', reseed, 50) with no_infomsgs\nrollback");
    EXPECT_THAT(rows("select ident_current('t')"), ElementsAre("1"));
    ok("begin tran\ndbcc checkident ('t', reseed, 50) with no_infomsgs\ncommit");
    EXPECT_THAT(rows("select ident_current('t')"), ElementsAre("50"));
}
