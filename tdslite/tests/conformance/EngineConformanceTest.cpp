// Real clients against the server over the real SQL engine, in-process: what the tool relies on
// where wire and engine meet. Every outcome is checked with the test's own queries.

#include "support/OdbcClient.h"
#include "support/ScriptedServer.h"
#include "support/Subprocess.h"

#include <engine/Engine.h>
#include <server/Server.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <unistd.h>

using namespace tdslite;
using namespace tdslite::testing;
using namespace std::chrono_literals;

namespace {

const std::u16string kTarget = u"BS松溪商城";

// Passes everything to the engine and tells the test when sessions come and go and when a
// batch starts running, so the test waits on events rather than on time.
class ObservedBackend : public Backend
{
public:
    explicit ObservedBackend(Backend &inner) : inner_(inner) { }

    std::unique_ptr<Session> openSession(const std::u16string &database) override
    {
        auto session = std::make_unique<ObservedSession>(*this, inner_.openSession(database));
        change([&] { ++open_; });
        return session;
    }

    bool waitFor(std::function<bool(int open, int started)> condition)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return condition(open_, started_); });
    }

private:
    class ObservedSession : public Session
    {
    public:
        ObservedSession(ObservedBackend &owner, std::unique_ptr<Session> inner)
            : owner_(owner), inner_(std::move(inner))
        { }
        ~ObservedSession() override
        {
            inner_.reset();
            owner_.change([&] { --owner_.open_; });
        }
        void executeBatch(const std::u16string &batch, ResultSink &sink) override
        {
            owner_.change([&] { ++owner_.started_; });
            inner_->executeBatch(batch, sink);
        }
        std::u16string currentDatabase() const override { return inner_->currentDatabase(); }

    private:
        ObservedBackend &owner_;
        std::unique_ptr<Session> inner_;
    };

    template<typename F> void change(F f)
    {
        std::lock_guard lock(mutex_);
        f();
        changed_.notify_all();
    }

    Backend &inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int open_ = 0;
    int started_ = 0;
};

class EngineConformance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = server.start();
        OdbcConnection connection(connect(u"master"));
        ASSERT_TRUE(connection.connected()) << describe(connection.connectDiagnostics());
        run(connection, u"create database [" + kTarget + u"]");
        run(connection,
            u"use [" + kTarget
                + u"]\n"
                  u"create table dbo.车辆 (id int identity(1,1) primary key, "
                  u"plate varchar(10) not null)");
    }
    void TearDown() override
    {
        server.stop();
        std::filesystem::remove_all(data);
    }

    std::u16string connect(const std::u16string &database)
    {
        return connectionString(port, u"sa", password, database);
    }

    static void run(OdbcConnection &connection, const std::u16string &batch)
    {
        OdbcStatement statement(connection);
        SQLRETURN rc = statement.execute(batch);
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA)
            << utf16ToUtf8(batch) << "\n"
            << describe(statement.diagnostics());
        while (SQL_SUCCEEDED(statement.moreResults())) { }
    }

    // The plates in the target table, read on a connection of their own.
    std::vector<std::u16string> plates()
    {
        OdbcConnection connection(connect(kTarget));
        EXPECT_TRUE(connection.connected());
        OdbcStatement statement(connection);
        EXPECT_TRUE(SQL_SUCCEEDED(statement.execute(u"select plate from dbo.车辆 order by id")));
        std::vector<std::u16string> out;
        for (const auto &row : statement.fetchAll())
            out.push_back(row[0].value_or(u"NULL"));
        return out;
    }

    static std::string describe(const std::vector<Diagnostic> &diagnostics)
    {
        std::string out;
        for (const auto &d : diagnostics)
            out += d.sqlState + " " + std::to_string(d.nativeError) + " " + utf16ToUtf8(d.message)
                + "\n";
        return out;
    }

    std::filesystem::path data = std::filesystem::temp_directory_path()
        / ("tdslite-engine-conformance-" + std::to_string(::getpid()) + "-"
           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::u16string password = randomPassword();
    engine::Engine engine {data};
    ObservedBackend backend {engine};
    Server server {backend, ServerOptions {u"sa", password}};
    std::uint16_t port = 0;
};

TEST_F(EngineConformance, ThirdStatementFailsAfterTheFirstTwoTookEffect)
{
    OdbcConnection connection(connect(kTarget));
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(
        statement.execute(u"insert into dbo.车辆 (plate) values ('闽A12345')\n"
                          u"insert into dbo.车辆 (plate) values ('闽B00001')\n"
                          u"insert into dbo.车辆 (plate) values ('闽C超长车牌号码123')")))
        << describe(statement.diagnostics());
    EXPECT_EQ(statement.rowCount(), 1);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.moreResults()));
    EXPECT_EQ(statement.rowCount(), 1);
    EXPECT_EQ(statement.moreResults(), SQL_ERROR);
    auto diagnostics = statement.diagnostics();
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics[0].nativeError, 2628) << describe(diagnostics);

    EXPECT_EQ(plates(), (std::vector<std::u16string> {u"闽A12345", u"闽B00001"}));
}

TEST_F(EngineConformance, VanishedClientsOpenTransactionIsRolledBack)
{
    OdbcConnection keeper(connect(kTarget));
    run(keeper, u"insert into dbo.车辆 (plate) values ('闽A00000')");

    ProcessResult r = runProcess(
        {"/usr/bin/python3", TDSLITE_PYTDS_CLIENT, std::to_string(port), utf16ToUtf8(kTarget),
         "vanish", utf16ToUtf8(u"begin tran\ninsert into dbo.车辆 (plate) values ('闽Z99999')")},
        {{"TDSLITE_TEST_PASSWORD", utf16ToUtf8(password)}, {"LANG", "C.UTF-8"}}, "", 30s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    // Once the server has noticed the closed socket only the keeper's session is left, and
    // the vanished client's row must be gone; the keeper can write again.
    ASSERT_TRUE(backend.waitFor([](int open, int) { return open == 1; }));
    run(keeper, u"insert into dbo.车辆 (plate) values ('闽A00001')");
    EXPECT_EQ(plates(), (std::vector<std::u16string> {u"闽A00000", u"闽A00001"}));
}

TEST_F(EngineConformance, SqlCancelStopsALongStatementAndLeavesNoRows)
{
    OdbcConnection connection(connect(kTarget));
    ASSERT_TRUE(connection.connected());
    run(connection, u"insert into dbo.车辆 (plate) values ('a')");
    for (int i = 0; i < 10; ++i)
        run(connection, u"insert into dbo.车辆 (plate) select plate from dbo.车辆");
    // 1024 rows; a fourfold cross join of them would take hours.
    int startedBefore = 0;
    backend.waitFor([&](int, int started) {
        startedBefore = started;
        return true;
    });
    OdbcStatement statement(connection);
    auto running = std::async(std::launch::async, [&] {
        return statement.execute(u"insert into dbo.车辆 (plate) select a.plate from dbo.车辆 a, "
                                 u"dbo.车辆 b, dbo.车辆 c, dbo.车辆 d");
    });
    ASSERT_TRUE(backend.waitFor([&](int, int started) { return started == startedBefore + 1; }));
    EXPECT_TRUE(SQL_SUCCEEDED(statement.cancel()));
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(running.get(), SQL_ERROR);
    auto diagnostics = statement.diagnostics();
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics[0].sqlState, "HY008") << describe(diagnostics);

    EXPECT_EQ(plates().size(), 1024u);
}

// The version the engine presents reaches the client twice: in LOGINACK, which the driver reports
// as the DBMS version, and in SERVERPROPERTY.
TEST(PresentedVersion, ReachesTheDriverInTheLoginAndTheSqlAlike)
{
    const std::filesystem::path data = std::filesystem::temp_directory_path()
        / ("tdslite-presented-version-" + std::to_string(::getpid()));
    {
        const std::u16string password = randomPassword();
        engine::Engine engine(data, {}, *parseServerVersion("10.50.6000.34"));
        Server server(engine, ServerOptions {u"sa", password});
        const std::uint16_t port = server.start();
        OdbcConnection connection(connectionString(port, u"sa", password, u"master"));
        ASSERT_TRUE(connection.connected());

        SQLCHAR version[64] = {};
        SQLSMALLINT length = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLGetInfo(connection.handle(), SQL_DBMS_VER, version, sizeof version, &length)));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(version), 10), "10.50.6000");

        OdbcStatement statement(connection);
        ASSERT_TRUE(SQL_SUCCEEDED(
            statement.execute(u"select cast(serverproperty('ProductVersion') as nvarchar(128))")));
        const Rows rows = statement.fetchAll();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].value_or(u"NULL"), u"10.50.6000.34");
    }
    std::filesystem::remove_all(data);
}

} // namespace
