// The version the engine presents, in SQL: SERVERPROPERTY, @@VERSION, the compatibility level new
// databases get and the levels ALTER DATABASE accepts.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

struct VersionCase
{
    const char *name;
    const char *version;
    const char *productVersion;
    const char *majorVersion; // NULL before SQL Server 2012 SP3 and 2014 SP1
    const char *level;
};

const VersionCase kVersionCases[] = {
    {"SqlServer2005", "9.00.5000.00", "9.00.5000.00", "NULL", "90"},
    {"SqlServer2008R2", "10.50.6000.34", "10.50.6000.34", "NULL", "100"},
    {"SqlServer2012BeforeSp3", "11.0.2100.60", "11.0.2100.60", "NULL", "110"},
    {"SqlServer2012", "11.0.7001.0", "11.0.7001.0", "11", "110"},
    {"SqlServer2014BeforeSp1", "12.0.2000.8", "12.0.2000.8", "NULL", "120"},
    {"SqlServer2022", "16.0.4135.4", "16.0.4135.4", "16", "160"},
};

class PresentedVersion : public EngineTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(PresentedVersion, IsWhatTheServerSaysOfItself)
{
    const VersionCase &c = GetParam();
    restartAs(c.version);
    ok("create database d");
    EXPECT_THAT(
        rows("select cast(serverproperty('ProductVersion') as nvarchar(128)), "
             "serverproperty('ProductMajorVersion'), "
             "cast(serverproperty('ProductMajorVersion') as int)"),
        ElementsAre(std::string(c.productVersion) + "|" + c.majorVersion + "|" + c.majorVersion));
    EXPECT_THAT(rows("select @@version"), ElementsAre(HasSubstr(std::string(" - ") + c.version)));
    // New databases and master alike get the version's own level.
    EXPECT_THAT(rows("select compatibility_level from sys.databases where name in ('master', 'd')"),
                ElementsAre(c.level, c.level));
}

INSTANTIATE_TEST_SUITE_P(Engine, PresentedVersion, ::testing::ValuesIn(kVersionCases),
                         [](const auto &info) { return std::string(info.param.name); });

class PresentedCatalogue : public EngineTest
{
};

// Filtered indexes came with SQL Server 2008: 2005's sys.indexes has neither of their columns.
TEST_F(PresentedCatalogue, SysIndexesHasTheFilterColumnsFrom2008On)
{
    ok("create table t (id int not null constraint PK_t primary key)");
    const std::string filters = "select has_filter, filter_definition from sys.indexes "
                                "where object_id = object_id('t')";
    for (const char *version : {"10.0.1600.22", "12.0.2000.0"}) {
        restartAs(version);
        EXPECT_THAT(rows(filters), ElementsAre("0|NULL")) << version;
    }
    restartAs("9.00.5000.00");
    for (const char *column : {"has_filter", "filter_definition"}) {
        const RecordedError e = error(std::string("select i.") + column + " from sys.indexes i");
        EXPECT_EQ(e.number, 207) << column;
        EXPECT_EQ(e.text, std::string("Invalid column name '") + column + "'.");
    }
    EXPECT_THAT(rows("select i.name, i.is_primary_key from sys.indexes i "
                     "where i.object_id = object_id('t') and i.is_unique = 1"),
                ElementsAre("PK_t|1"));
}

// A Developer edition, without Express's cap on a database's size, whatever the version.
TEST_F(PresentedCatalogue, EditionIsDeveloper)
{
    for (const char *version : {"9.00.5000.00", "16.0.4135.4"}) {
        restartAs(version);
        EXPECT_THAT(rows("select cast(serverproperty('EngineEdition') as int), "
                         "serverproperty('Edition')"),
                    ElementsAre("3|Developer Edition (64-bit)"))
            << version;
    }
}

class DefaultVersion : public EngineTest
{
};

TEST_F(DefaultVersion, IsTheOneTdsliteHasAlwaysPresented)
{
    // 2014 before SP1 answers no ProductBuild: the property came with the builds of late 2015.
    EXPECT_THAT(rows("select serverproperty('ProductVersion'), serverproperty('ProductBuild')"),
                ElementsAre("12.0.2000.0|NULL"));
    EXPECT_THAT(rows("select compatibility_level from sys.databases where database_id = db_id()"),
                ElementsAre("120"));
}

struct LevelCase
{
    const char *version;
    int level;
    const char *refusal; // empty when the version accepts the level
};

// The levels each version accepts, and the server's refusal naming them otherwise.
const LevelCase kLevelCases[] = {
    {"10.50.6000.34", 80, ""},
    {"10.50.6000.34", 110, "Valid values of the database compatibility level are 80, 90, or 100."},
    {"11.0.2100.60", 90, ""},
    {"11.0.2100.60", 80, "Valid values of the database compatibility level are 90, 100, or 110."},
    {"12.0.2000.8", 100, ""},
    {"12.0.2000.8", 90, "Valid values of the database compatibility level are 100, 110, or 120."},
    {"16.0.1000.6", 160, ""},
    {"16.0.1000.6", 105,
     "Valid values of the database compatibility level are 100, 110, 120, 130, 140, 150, or 160."},
};

class CompatibilityLevel : public EngineTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(CompatibilityLevel, IsSetToTheLevelsTheVersionAccepts)
{
    const LevelCase &c = GetParam();
    restartAs(c.version);
    ok("create database [d 1]");
    const std::string before
        = rows("select compatibility_level from sys.databases where name = 'd 1'").at(0);
    const std::string alter
        = "alter database [d 1] set compatibility_level = " + std::to_string(c.level);
    const std::string shown = "select compatibility_level from sys.databases where name = 'd 1'";
    if (*c.refusal == 0) {
        ok(alter);
        EXPECT_THAT(rows(shown), ElementsAre(std::to_string(c.level)));
        return;
    }
    const RecordedError e = error(alter);
    EXPECT_EQ(e.number, 15048);
    EXPECT_EQ(e.text, c.refusal);
    EXPECT_THAT(rows(shown), ElementsAre(before));
}

INSTANTIATE_TEST_SUITE_P(Engine, CompatibilityLevel, ::testing::ValuesIn(kLevelCases),
                         [](const auto &info) {
                             std::string version = info.param.version;
                             return "V" + version.substr(0, version.find('.')) + "Level"
                                 + std::to_string(info.param.level);
                         });

class RecordedLevel : public EngineTest
{
protected:
    std::vector<std::string> levelOfD()
    {
        return rows("select compatibility_level from sys.databases where name = 'd'");
    }
};

TEST_F(RecordedLevel, IsKeptInTheDatabaseAcrossARestart)
{
    ok("create database d\nalter database d set compatibility_level = 110");
    restartAs("12.0.2000.0");
    EXPECT_THAT(levelOfD(), ElementsAre("110"));
    // Served by a version that does not accept it, the database has the nearest level it does:
    // lower than the version's own, or raised to its lowest as an upgrade does.
    restartAs("10.50.6000.34");
    EXPECT_THAT(levelOfD(), ElementsAre("100"));
    ok("alter database d set compatibility_level = 80");
    restartAs("12.0.2000.0");
    EXPECT_THAT(levelOfD(), ElementsAre("100"));
}

TEST_F(RecordedLevel, IsRefusedInsideATransactionAndForAnUnknownDatabase)
{
    ok("create database d");
    RecordingSink inside = run("begin transaction\n"
                               "alter database d set compatibility_level = 100\n"
                               "rollback");
    ASSERT_EQ(inside.errors.size(), 1u);
    EXPECT_EQ(inside.errors[0].number, 226);
    EXPECT_EQ(inside.errors[0].text,
              "ALTER DATABASE statement not allowed within multi-statement transaction.");
    const RecordedError unknown = error("alter database nosuch set compatibility_level = 100");
    EXPECT_EQ(unknown.number, 5011);
    EXPECT_THAT(levelOfD(), ElementsAre("120"));
}

} // namespace
