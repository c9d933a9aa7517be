// A statement blocked by another session's lock waits as the server's do: until the lock is
// released, SET LOCK_TIMEOUT's time passes (1222), the client cancels, or a deadlock makes it the
// victim (1205). Meanwhile sys.dm_exec_requests, sys.sysprocesses and sys.dm_tran_locks show who
// waits for whom, on what.

#include "EngineFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace tdslite::testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

using Clock = std::chrono::steady_clock;

// A batch running on a thread of its own, as a second client's would.
class Running
{
public:
    Running(tdslite::Session &session, const std::string &batch)
        : thread_([this, &session, batch] {
              session.executeBatch(utf16(batch), sink_);
              finished_ = true;
          })
    { }
    ~Running()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool finished() const { return finished_; }
    // The batch's sink, once it has finished.
    const RecordingSink &join()
    {
        thread_.join();
        return sink_;
    }

private:
    RecordingSink sink_;
    std::atomic_bool finished_ = false;
    std::thread thread_;
};

class LockWaits : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create database bs\ncreate table bs.dbo.Pub_CardInfo(id int, v int)\n"
           "insert into bs.dbo.Pub_CardInfo values (1, 1), (2, 2)");
    }

    // The request of `session` once it waits for a lock, read as another client would, or "" if
    // it has not started waiting within a few seconds.
    std::string waitingRequest(const std::string &session, const std::string &columns)
    {
        const std::string query = "select " + columns
            + " from sys.dm_exec_requests where blocking_session_id <> 0 and session_id = "
            + session;
        for (auto until = Clock::now() + 5s; Clock::now() < until;) {
            if (std::vector<std::string> found = rows(query); !found.empty())
                return found.front();
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }
};

// The case of the cut-over: a job sitting in master holds a table of BS in an open transaction;
// a session of BS writing it in its own transaction waits, for as long as it takes, and goes on
// by itself once the job commits.
TEST_F(LockWaits, BlockedWriterWaitsUntilTheHolderCommitsWhileTheViewsNameTheHolder)
{
    auto job = client("master", u"夜间作业");
    auto tool = client("bs", u"tool");
    const std::string jobId = value(*job, "select @@spid");
    const std::string toolId = value(*tool, "select @@spid");
    ok(*job, "begin tran\nupdate bs.dbo.Pub_CardInfo set v = v + 10 where id = 1");

    Running copy(*tool,
                 "begin tran\ndelete from Pub_CardInfo\n"
                 "insert into Pub_CardInfo values (3, 3)\ncommit");
    const std::string request = waitingRequest(toolId,
                                               "blocking_session_id, wait_type, status, command, "
                                               "case database_id when db_id('bs') then 'bs' end");
    EXPECT_EQ(request, jobId + "|LCK_M_IX|suspended|DELETE|bs");
    EXPECT_EQ(value(*job, "select blocked from sys.sysprocesses where spid = " + toolId), jobId);
    EXPECT_THAT(rows("select request_mode, request_status, "
                     "case resource_database_id when db_id('bs') then 'bs' end "
                     "from sys.dm_tran_locks where resource_type = 'OBJECT' "
                     "and request_session_id = "
                     + jobId
                     + " and resource_associated_entity_id = object_id('bs.dbo.Pub_CardInfo')"),
                ElementsAre("IX|GRANT|bs"));
    // The job is in master: it holds no lock on a database of its own, the run one on BS.
    EXPECT_THAT(rows("select request_session_id from sys.dm_tran_locks "
                     "where resource_type = 'DATABASE' and resource_database_id = db_id('bs')"),
                ElementsAre(toolId));

    // Far past the moment SQLite's own timeout would have given up on a short wait.
    std::this_thread::sleep_for(1500ms);
    const long long waited = std::stoll(
        value(*job, "select wait_time from sys.dm_exec_requests where session_id = " + toolId));
    EXPECT_GE(waited, 1500);
    EXPECT_FALSE(copy.finished()) << "the run stopped waiting while the job held its lock";

    ok(*job, "commit");
    const RecordingSink &copied = copy.join();
    EXPECT_THAT(copied.errors, IsEmpty()) << copied.errors.front().text;
    EXPECT_THAT(rows("select id, v from bs.dbo.Pub_CardInfo"), ElementsAre("3|3"));
    EXPECT_THAT(rows("select count(*) from sys.dm_tran_locks where resource_type = 'OBJECT'"),
                ElementsAre("0"));
    EXPECT_THAT(rows("select count(*) from sys.dm_exec_requests where session_id = " + toolId),
                ElementsAre("0"));
}

struct TimeoutCase
{
    const char *name;
    const char *setting;
    std::chrono::milliseconds least;
    std::chrono::milliseconds most;
};

void PrintTo(const TimeoutCase &c, std::ostream *out)
{
    *out << c.name;
}

class LockTimeouts : public LockWaits, public ::testing::WithParamInterface<TimeoutCase>
{
};

// 1222 ends the statement only: the transaction stays open, as the server leaves it.
TEST_P(LockTimeouts, EndTheWaitWith1222AndKeepTheTransaction)
{
    const TimeoutCase &c = GetParam();
    auto job = client("master", u"夜间作业");
    auto tool = client("bs", u"tool");
    ok(*job, "begin tran\nupdate bs.dbo.Pub_CardInfo set v = 0");
    ok(*tool, std::string("set lock_timeout ") + c.setting + "\nbegin tran");

    const auto started = Clock::now();
    const RecordingSink sink = run(*tool, "update Pub_CardInfo set v = 5");
    const auto took = Clock::now() - started;
    ASSERT_THAT(sink.errors, SizeIs(1));
    EXPECT_EQ(sink.errors.front().number, 1222);
    EXPECT_EQ(sink.errors.front().text, "Lock request time out period exceeded.");
    EXPECT_GE(took, c.least);
    EXPECT_LT(took, c.most);
    EXPECT_EQ(value(*tool,
                    "select cast(@@trancount as varchar) + '|' + cast(@@lock_timeout as "
                    "varchar)"),
              std::string("1|") + c.setting);
    ok(*tool, "rollback");
    ok(*job, "commit");
}

INSTANTIATE_TEST_SUITE_P(Settings, LockTimeouts,
                         ::testing::Values(TimeoutCase {"NoWaitAtAll", "0", 0ms, 1000ms},
                                           TimeoutCase {"HalfASecond", "500", 500ms, 5000ms}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LockWaits, DefaultLockTimeoutIsMinusOne)
{
    EXPECT_THAT(rows("select @@lock_timeout"), ElementsAre("-1"));
    ok("set lock_timeout 100\nset lock_timeout -1");
    EXPECT_THAT(rows("select @@lock_timeout"), ElementsAre("-1"));
}

// Each session holds what the other asks for: the one whose request closes the cycle is the
// victim; its whole transaction is rolled back and the other goes on.
TEST_F(LockWaits, DeadlockEndsOneTransactionWith1205AndTheOtherGoesOn)
{
    ok("create database cs\ncreate table cs.dbo.t(v int)");
    auto first = client("cs", u"甲");
    auto second = client("bs", u"乙");
    const std::string firstId = value(*first, "select @@spid");
    const std::string secondId = value(*second, "select @@spid");
    ok(*first, "begin tran\ninsert into cs.dbo.t values (1)");
    ok(*second, "begin tran\ninsert into bs.dbo.Pub_CardInfo values (9, 9)");

    Running crossing(*first, "insert into bs.dbo.Pub_CardInfo values (8, 8)");
    ASSERT_EQ(waitingRequest(firstId, "blocking_session_id"), secondId);
    const RecordingSink victim = run(*second, "insert into cs.dbo.t values (2)\nselect 1");
    ASSERT_THAT(victim.errors, SizeIs(1));
    EXPECT_EQ(victim.errors.front().number, 1205);
    EXPECT_EQ(victim.errors.front().severity, 13);
    EXPECT_THAT(victim.results, IsEmpty()) << "1205 ends the batch";
    EXPECT_THAT(rows(*second, "select @@trancount"), ElementsAre("0"));

    const RecordingSink &survivor = crossing.join();
    EXPECT_THAT(survivor.errors, IsEmpty());
    ok(*first, "commit");
    EXPECT_THAT(rows("select id from bs.dbo.Pub_CardInfo order by id"), ElementsAre("1", "2", "8"));
    EXPECT_THAT(rows("select v from cs.dbo.t"), ElementsAre("1"));
}

// SQLite cannot let a transaction that has read a database take its write lock while another
// holds it: the holder's commit must wait for that read to end. The reader waits, and when the
// holder commits it is chosen as the deadlock's victim rather than both waiting for ever.
TEST_F(LockWaits, ReaderWaitingToWriteIsTheVictimWhenTheHolderCommits)
{
    auto job = client("master", u"夜间作业");
    auto tool = client("bs", u"tool");
    const std::string toolId = value(*tool, "select @@spid");
    ok(*job, "begin tran\nupdate bs.dbo.Pub_CardInfo set v = 7 where id = 1");
    ok(*tool, "begin tran\nselect count(*) from Pub_CardInfo");

    Running writing(*tool, "update Pub_CardInfo set v = 5 where id = 2");
    ASSERT_FALSE(waitingRequest(toolId, "blocking_session_id").empty());
    ok(*job, "commit");
    const RecordingSink &victim = writing.join();
    ASSERT_THAT(victim.errors, SizeIs(1));
    EXPECT_EQ(victim.errors.front().number, 1205);
    EXPECT_THAT(rows("select id, v from bs.dbo.Pub_CardInfo order by id"),
                ElementsAre("1|7", "2|2"));
}

TEST_F(LockWaits, CancelEndsTheWaitAndTheBatch)
{
    auto job = client("master", u"夜间作业");
    auto tool = client("bs", u"tool");
    ok(*job, "begin tran\ndelete from bs.dbo.Pub_CardInfo");
    ok(*tool, "begin tran");
    RecordingSink sink;
    sink.cancelAfterPolls = 20;
    tool->executeBatch(u"delete from Pub_CardInfo\ninsert into Pub_CardInfo values (5, 5)", sink);
    EXPECT_THAT(sink.errors, IsEmpty());
    EXPECT_GT(sink.polls, 20);
    EXPECT_THAT(
        rows(*tool, "select count(*) from sys.dm_exec_requests where blocking_session_id <> 0"),
        ElementsAre("0"));
    ok(*tool, "rollback");
    ok(*job, "rollback");
    EXPECT_THAT(rows("select count(*) from bs.dbo.Pub_CardInfo"), ElementsAre("2"));
}

TEST_F(LockWaits, WithoutViewServerStateLocksAreRefusedAndRequestsShowTheOwnSessionOnly)
{
    auto job = client("master", u"夜间作业");
    auto tool = client("bs", u"tool");
    ok(*job, "begin tran\ndelete from bs.dbo.Pub_CardInfo");
    engine_->conditions().viewServerState = false;
    const RecordingSink refused = run(*tool, "select count(*) from sys.dm_tran_locks");
    ASSERT_THAT(refused.errors, SizeIs(1));
    EXPECT_EQ(refused.errors.front().number, 300);
    EXPECT_EQ(value(*tool, "select count(*) from sys.dm_exec_requests where session_id <> @@spid"),
              "0");
    ok(*job, "rollback");
}

} // namespace
