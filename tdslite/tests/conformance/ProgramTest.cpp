// The tdslite program itself over the SQL engine: start-up line, login, --init scripts,
// clean stop on SIGTERM and committed data surviving a restart.

#include "support/OdbcClient.h"
#include "support/ScriptedServer.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

using namespace tdslite::testing;
using namespace std::chrono_literals;

namespace {

// Each test gets a new fixture, which means its own scratch directory and its own random password,
// plus helpers that build the program's argument list and environment.
class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name together keep concurrent test binaries, and the tests
        // within one run, out of each other's data directories.
        directory = std::filesystem::temp_directory_path()
            / ("tdslite-program-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left behind by an earlier run that had the same pid and test name.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // The ofstream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before its path goes into an --init argument.
    std::filesystem::path script(const std::string &name, const std::string &text)
    {
        std::filesystem::path file = directory / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // The program is asked for port 0, and the real port is learned from the start-up line. Each
    // init path adds its own --init pair, in the order given, after the data directory.
    std::vector<std::string> command(const std::vector<std::filesystem::path> &inits = {})
    {
        std::vector<std::string> argv {TDSLITE_PROGRAM, "--port", "0", "--data",
                                       (directory / "data").string()};
        for (const auto &init : inits) {
            argv.push_back("--init");
            argv.push_back(init.string());
        }
        return argv;
    }

    std::map<std::string, std::string> environment()
    {
        // Subprocess's environmentWith removes a variable whose value is empty, so TDSLITE_LOGIN
        // is absent from the child's environment, not set to an empty string.
        return {{"TDSLITE_PASSWORD", utf16ToUtf8(password)}, {"TDSLITE_LOGIN", ""}};
    }

    // Starts the program and returns the port from its one start-up line.
    std::uint16_t start(ChildProcess &child)
    {
        auto line = child.readLine(30s);
        // Returning 0 on any failure lets callers stop the test with ASSERT_NE(port, 0).
        EXPECT_TRUE(line.has_value());
        std::smatch match;
        static const std::regex listening("tdslite listening on 127\\.0\\.0\\.1:([0-9]+)");
        if (!line || !std::regex_match(*line, match, listening)) {
            ADD_FAILURE() << "start-up line: " << line.value_or("<none>");
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }

    std::filesystem::path directory;
    std::u16string password = randomPassword();
};

TEST_F(Program, ListensChecksTheLoginAndStopsCleanlyOnSigterm)
{
    ChildProcess child(command(), environment());
    std::uint16_t port = start(child);
    ASSERT_NE(port, 0);

    // One extra character on the correct password must be enough to be refused.
    OdbcConnection wrong(connectionString(port, u"sa", password + u"x", u"master"));
    EXPECT_FALSE(wrong.connected());
    OdbcConnection right(connectionString(port, u"sa", password, u"master"));
    EXPECT_TRUE(right.connected());

    child.signal(SIGTERM);
    // wait returns nullopt on timeout, so this fails both when the program hangs and when it exits
    // with a non-zero code.
    EXPECT_EQ(child.wait(30s), 0);
}

TEST_F(Program, RefusesToStartWithoutAPassword)
{
    // An empty value removes TDSLITE_PASSWORD entirely. The expected exit code 2 and the empty
    // stdout show that the program stops before it prints any start-up line.
    ProcessResult r = runProcess(command(), {{"TDSLITE_PASSWORD", ""}}, "", 30s);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("TDSLITE_PASSWORD"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Program, PresentsTheServerVersionItIsGiven)
{
    // The init script records what the engine reports for ProductVersion, so the select later
    // reads the value given by --server-version, not a value the test writes itself.
    auto init = script("version.sql",
                       "create table dbo.v (version nvarchar(128))\nGO\n"
                       "insert into dbo.v select cast(serverproperty('ProductVersion')"
                       " as nvarchar(128))\nGO\n");
    std::vector<std::string> argv = command({init});
    argv.insert(argv.end(), {"--server-version", "16.0.4135.4"});
    ChildProcess child(argv, environment());
    std::uint16_t port = start(child);
    ASSERT_NE(port, 0);
    OdbcConnection connection(connectionString(port, u"sa", password, u"master"));
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.execute(u"select version from dbo.v")));
    const Rows rows = statement.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or(u"NULL"), u"16.0.4135.4");
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(30s), 0);

    // Each refused value must give exit code 2 and appear in single quotes on stderr.
    for (const char *refused : {"8.0.2039", "10.50", "16.0.x", "18.0.1000"}) {
        std::vector<std::string> bad = command();
        bad.insert(bad.end(), {"--server-version", refused});
        ProcessResult r = runProcess(bad, environment(), "", 30s);
        EXPECT_EQ(r.exitCode, 2) << refused;
        EXPECT_NE(r.err.find(std::string("'") + refused + "'"), std::string::npos) << r.err;
    }
}

TEST_F(Program, FailingInitScriptNamesFileLineAndMessage)
{
    auto good = script("schema.sql", "create database [velquorYKT枫岭新城0329]\nGO\n");
    auto bad
        = script("seed.sql", "use [velquorYKT枫岭新城0329]\ngo\n\nselect * from\n  nosuchtable\n");
    // The good script runs first and creates the database that the bad one uses. A failure there
    // must give exit code 1, stderr must carry the path followed by a colon, Msg 208 and the
    // object name, and stdout must never reach the listening line.
    ProcessResult r = runProcess(command({good, bad}), environment(), "", 60s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(bad.string() + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Msg 208"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuchtable"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
}

TEST_F(Program, CommittedRowsSurviveARestart)
{
    auto schema
        = script("schema.sql",
                 "create database [velquorYKT枫岭新城0329]\n"
                 "go\n"
                 "use [velquorYKT枫岭新城0329]\n"
                 "create table dbo.车辆 (plate varchar(20) not null, owner nvarchar(20) null)\n"
                 "GO\n");
    const std::u16string database = u"velquorYKT枫岭新城0329";
    {
        // This first run creates the schema through --init and commits one row over ODBC.
        ChildProcess child(command({schema}), environment());
        std::uint16_t port = start(child);
        ASSERT_NE(port, 0);
        OdbcConnection connection(connectionString(port, u"sa", password, database));
        ASSERT_TRUE(connection.connected());
        OdbcStatement insert(connection);
        ASSERT_TRUE(SQL_SUCCEEDED(
            insert.execute(u"insert into dbo.车辆 (plate, owner) values ('闽A12345', N'林枫')")));
        EXPECT_EQ(insert.rowCount(), 1);
        child.signal(SIGTERM);
        ASSERT_EQ(child.wait(30s), 0);
    }
    // No --init this time, so the table and its row can only come from what the first run left in
    // the same data directory.
    ChildProcess again(command(), environment());
    std::uint16_t port = start(again);
    ASSERT_NE(port, 0);
    OdbcConnection connection(connectionString(port, u"sa", password, database));
    ASSERT_TRUE(connection.connected());
    OdbcStatement select(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(select.execute(u"select plate, owner from dbo.车辆")));
    Rows rows = select.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"闽A12345");
    EXPECT_EQ(rows[0][1], u"林枫");
    // SIGINT must give the same clean exit 0 that SIGTERM does.
    again.signal(SIGINT);
    EXPECT_EQ(again.wait(30s), 0);
}

} // namespace
