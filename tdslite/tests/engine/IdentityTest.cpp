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

TEST_F(Identity, FailedInsertDoesNotMoveTheCounter)
{
    ok("create table t(id int identity(1,1), v varchar(1))");
    run("insert into t(v) values ('a'), ('bb')");
    ok("insert into t(v) values ('c')");
    EXPECT_THAT(ids(), ElementsAre("1"));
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
