// The server's sessions as the views show them (sys.dm_exec_sessions, sys.sysprocesses), what a
// login without VIEW SERVER STATE sees, and the sizes of the log and of the tables' pages with
// the disk under them (sys.database_files, FILEPROPERTY, sys.allocation_units,
// sys.dm_os_volume_stats).

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::SizeIs;

namespace {

class SessionViews : public EngineTest
{
};

TEST_F(SessionViews, ClientSessionsShowTheirLoginsNamesAndCurrentDatabase)
{
    ok("create database cs\ncreate database bs");
    auto meter = client("cs", u"收费同步");
    auto other = client("master", u"岗亭");
    ok(*other, "use bs");

    const std::string meterId = value(*meter, "select @@spid");
    const std::string otherId = value(*other, "select @@spid");
    EXPECT_NE(meterId, otherId);
    EXPECT_GE(std::stoi(meterId), 51) << "a client's id is never one of the server's own";

    EXPECT_THAT(rows("select program_name, host_name, login_name, is_user_process, "
                     "case database_id when db_id('cs') then 'cs' when db_id('bs') then 'bs' end "
                     "from sys.dm_exec_sessions where is_user_process = 1 order by session_id"),
                ElementsAre("收费同步|pc-7|sa|1|cs", "岗亭|pc-7|sa|1|bs"));
    // This session was opened in-process, as the server's own are: no names of a client.
    EXPECT_THAT(rows("select program_name, host_name, is_user_process, status "
                     "from sys.dm_exec_sessions where session_id = @@spid"),
                ElementsAre("NULL|NULL|0|running"));
    EXPECT_EQ(
        value(*meter, "select status from sys.dm_exec_sessions where session_id = " + otherId),
        "sleeping");
    EXPECT_EQ(value(*meter, "select host_name()"), "pc-7");
    EXPECT_THAT(rows("select host_name()"), ElementsAre("NULL"));

    other.reset();
    EXPECT_THAT(rows("select count(*) from sys.dm_exec_sessions where session_id = " + otherId),
                ElementsAre("0"));
}

TEST_F(SessionViews, BeforeSqlServer2012SessionsKnowNoDatabaseButSysprocessesDoes)
{
    restartAs("10.50.6000.34");
    ok("create database cs");
    auto meter = client("cs", u"收费同步");
    EXPECT_EQ(error("select database_id from sys.dm_exec_sessions").number, 207);
    EXPECT_THAT(rows("select rtrim(program_name), rtrim(hostname), rtrim(loginame), ecid, "
                     "case dbid when db_id('cs') then 'cs' end "
                     "from sys.sysprocesses where spid > 50"),
                ElementsAre("收费同步|pc-7|sa|0|cs"));
    // nchar(128): the name is followed by blanks, which a comparison ignores.
    EXPECT_THAT(
        rows("select count(*) from sys.sysprocesses where program_name + N'.' = N'收费同步.'"),
        ElementsAre("0"));
    EXPECT_THAT(rows("select count(*) from sys.sysprocesses where program_name = N'收费同步'"),
                ElementsAre("1"));
}

TEST_F(SessionViews, WithoutViewServerStateALoginSeesItsOwnSessionOnly)
{
    ok("create database cs");
    auto meter = client("cs", u"收费同步");
    auto tool = client("cs", u"tool");
    EXPECT_EQ(value(*tool, "select has_perms_by_name(null, null, 'VIEW SERVER STATE')"), "1");
    EXPECT_EQ(value(*tool, "select count(*) from sys.dm_exec_sessions where is_user_process = 1"),
              "2");

    engine_->conditions().viewServerState = false;
    EXPECT_EQ(value(*tool, "select has_perms_by_name(null, null, 'VIEW SERVER STATE')"), "0");
    EXPECT_EQ(value(*tool, "select program_name from sys.dm_exec_sessions"), "tool");
    EXPECT_EQ(value(*tool, "select rtrim(program_name) from sys.sysprocesses"), "tool");
    const RecordedError denied = error("select available_bytes from sys.dm_os_volume_stats(1, 1)");
    EXPECT_EQ(denied.number, 300);
    EXPECT_EQ(denied.severity, 14);
    // Other server permissions are not modelled.
    EXPECT_EQ(error("select has_perms_by_name(null, null, 'ALTER ANY LOGIN')").number, 40517);
}

TEST_F(SessionViews, TheLogGrowsByTenPercentUpToTheMaximumATestSets)
{
    ok("create database bs");
    const std::string log = "select name, max_size, growth, is_percent_growth, "
                            "fileproperty(name, 'SpaceUsed') from bs.sys.database_files "
                            "where type = 1";
    ok("use bs");
    EXPECT_THAT(rows(log), ElementsAre("bs_log|-1|10|1|0"));
    engine_->conditions().logMaxSizePages = 16;
    EXPECT_THAT(rows(log), ElementsAre("bs_log|16|10|1|0"));

    // The data file's used pages are within its size; names compare as the database compares.
    const std::vector<std::string> data
        = rows("select size, fileproperty(name, 'SpaceUsed'), fileproperty('BS', 'IsPrimaryFile') "
               "from sys.database_files where type = 0");
    ASSERT_THAT(data, SizeIs(1));
    const long long size = std::stoll(data[0]);
    const long long used = std::stoll(data[0].substr(data[0].find('|') + 1));
    EXPECT_GT(used, 0);
    EXPECT_LE(used, size);
    EXPECT_EQ(data[0].substr(data[0].rfind('|') + 1), "1");
    EXPECT_THAT(rows("select fileproperty('nosuch', 'SpaceUsed'), fileproperty('bs', 'nosuch')"),
                ElementsAre("NULL|NULL"));
}

TEST_F(SessionViews, AllocationUnitsHoldTheTablesPages)
{
    ok("create database bs\nuse bs\ncreate table t(a int, b nvarchar(400))\n"
       "insert into t values (1, replicate(N'x', 400))");
    const std::string pages
        = "select sum(a.used_pages) from sys.partitions p join sys.allocation_units a "
          "on a.container_id = p.partition_id where p.object_id = object_id(N'dbo.t')";
    const long long few = std::stoll(rows(pages).at(0));
    for (int i = 0; i < 8; ++i)
        ok("insert into t select a + 1, b from t");
    const long long many = std::stoll(rows(pages).at(0));
    EXPECT_GE(many, 256 * 400 / 8192) << "256 rows of 400 characters, one byte each in SQLite";
    EXPECT_GT(many, few);
    EXPECT_THAT(rows("select type_desc from sys.allocation_units"), ElementsAre("IN_ROW_DATA"));
}

struct VolumeCase
{
    const char *name;
    const char *version;
    int error; // 0: the view answers
};

// sys.dm_os_volume_stats came with SQL Server 2008 R2 Service Pack 1.
const VolumeCase kVolumeCases[] = {
    {"Sql2008R2Rtm", "10.50.1600.1", 208},
    {"Sql2008R2Sp1", "10.50.2500.0", 0},
    {"Sql2012", "11.0.2100.60", 0},
};

class VolumeStats : public EngineTest, public ::testing::WithParamInterface<VolumeCase>
{
};

TEST_P(VolumeStats, AnswersFromTheVersionThatHasIt)
{
    restartAs(GetParam().version);
    ok("create database bs");
    const std::string query = "use bs\nselect count(*) from sys.dm_os_volume_stats(db_id(), 2) "
                              "where available_bytes > 0 and total_bytes >= available_bytes";
    if (GetParam().error != 0) {
        EXPECT_EQ(error(query).number, GetParam().error);
        return;
    }
    EXPECT_THAT(rows(query), ElementsAre("1"));
    EXPECT_THAT(rows("select count(*) from sys.dm_os_volume_stats(db_id(), 9)"), ElementsAre("0"));
}

INSTANTIATE_TEST_SUITE_P(Engine, VolumeStats, ::testing::ValuesIn(kVolumeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionViews, OtherTableValuedFunctionsAreRefused)
{
    EXPECT_EQ(error("select * from sys.dm_exec_sql_text(1)").number, 40517);
}

} // namespace
