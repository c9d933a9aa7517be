// Databases as files: master always there, CREATE/DROP/USE with awkward names, three-part names
// across databases, and what survives a restart.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

class Databases : public EngineTest
{
};

TEST_F(Databases, AwkwardNamesRoundTripThroughFilesAndQueries)
{
    const std::vector<std::pair<std::string, std::string>> names
        = {{"[BS松溪商城]", "BS松溪商城"}, {"[with space]", "with space"},
           {"[quote's]", "quote's"},       {"[br]]acket]", "br]acket"},
           {"[../escape]", "../escape"},   {"velquorYKT枫岭新城0329", "velquorYKT枫岭新城0329"}};
    for (const auto &[quoted, plain] : names) {
        auto sink = ok(
            "create database " + quoted + "\nuse " + quoted
            + "\ncreate table t(v nvarchar(20))\ninsert into t values (db_name())\nuse master");
        EXPECT_THAT(sink.databaseChanges, ElementsAre("master->" + plain, plain + "->master"));
        EXPECT_THAT(rows("select v from " + quoted + ".dbo.t"), ElementsAre(plain));
    }
    for (const auto &entry : std::filesystem::directory_iterator(directory_))
        EXPECT_EQ(entry.path().parent_path(), directory_);
    session_.reset();
    engine_ = std::make_unique<tdslite::engine::Engine>(directory_);
    for (const auto &[quoted, plain] : names)
        EXPECT_THAT(rows(*open(plain), "select v, db_name() from t"),
                    ElementsAre(plain + "|" + plain));
}

TEST_F(Databases, NamesAreCaseInsensitive)
{
    ok("create database Sales\ncreate table SALES.dbo.T(v int)\ninsert into sales..t values (1)");
    EXPECT_EQ(error("create database SALES").number, 1801);
    EXPECT_THAT(rows(*open("sAlEs"), "select v from t"), ElementsAre("1"));
}

TEST_F(Databases, DropRefusesMasterAndDatabasesInUse)
{
    ok("create database a\ncreate database b");
    auto user = open("a");
    EXPECT_EQ(error("drop database a").number, 3702);
    EXPECT_EQ(error("drop database master").number, 3708);
    user.reset();
    ok("drop database a, b");
    EXPECT_EQ(error("use a").number, 911);
    EXPECT_EQ(error("drop database a").number, 3701);
    ok("drop database if exists a");
    EXPECT_THROW(open("b"), tdslite::SqlError);
}

TEST_F(Databases, RecreatedDatabaseStartsEmpty)
{
    ok("create database d\ncreate table d.dbo.t(v int)\ninsert into d.dbo.t values (1)");
    EXPECT_THAT(rows("select v from d.dbo.t"), ElementsAre("1"));
    ok("drop database d\ncreate database d");
    EXPECT_EQ(error("select v from d.dbo.t").number, 208);
}

TEST_F(Databases, ManyDatabasesInOneSession)
{
    std::string setup;
    for (int i = 0; i < 14; ++i)
        setup += "create database d" + std::to_string(i) + "\ncreate table d" + std::to_string(i)
            + ".dbo.t(v int)\ninsert into d" + std::to_string(i) + ".dbo.t values ("
            + std::to_string(i) + ")\n";
    ok(setup);
    std::string query = "select sum(v) from (";
    for (int i = 0; i < 14; i += 2)
        query
            += std::string(i ? " union all " : "") + "select v from d" + std::to_string(i) + "..t";
    EXPECT_THAT(rows(query + ") as x"), ElementsAre("42"));
}

TEST_F(Databases, DatabaseFunctions)
{
    ok("create database x");
    EXPECT_THAT(rows("select db_name(), db_id(), case when db_id('x') > 4 then 1 else 0 end, "
                     "db_name(db_id('X'))"),
                ElementsAre("master|1|1|x"));
}

TEST_F(Databases, SysDatabasesListsThemForExistenceChecks)
{
    ok("if not exists (select name from sys.databases where name = N'报表') create database "
       "[报表]\n"
       "if not exists (select name from sys.databases where name = N'报表') create database "
       "[报表]");
    EXPECT_THAT(rows("select name, database_id from master.sys.databases order by database_id"),
                ElementsAre("master|1", "报表|5"));
}
