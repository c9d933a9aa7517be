// Sessions on their own threads, and cancelling a long statement.

#include "EngineFixture.h"

#include <thread>

using namespace tdslite::testing;
using ::testing::ElementsAre;

class Sessions : public EngineTest
{
};

TEST_F(Sessions, ReaderAndWriterOnSeparateThreadsAcrossDatabases)
{
    ok("create database src\ncreate database dst\ncreate table src.dbo.t(v int)\n"
       "create table dst.dbo.t(v int)\ncreate table src.dbo.d(v int)\n"
       "insert into src.dbo.d values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)\n"
       "insert into src.dbo.t select a.v * 100 + b.v * 10 + c.v from src..d a, src..d b, src..d c");
    auto reader = open("src");
    auto writer = open("dst");
    std::vector<std::string> readerErrors, writerErrors;
    std::thread readThread([&] {
        for (int i = 0; i < 20; ++i) {
            RecordingSink sink;
            reader->executeBatch(u"select count(*) from t", sink);
            for (const auto &e : sink.errors)
                readerErrors.push_back(e.text);
        }
    });
    std::thread writeThread([&] {
        for (int i = 0; i < 20; ++i) {
            RecordingSink sink;
            writer->executeBatch(u"delete from t\ninsert into t select v from src.dbo.t", sink);
            for (const auto &e : sink.errors)
                writerErrors.push_back(e.text);
        }
    });
    readThread.join();
    writeThread.join();
    EXPECT_TRUE(readerErrors.empty());
    EXPECT_TRUE(writerErrors.empty());
    EXPECT_THAT(rows(*writer, "select count(*), sum(v) from t"), ElementsAre("1000|499500"));
}

TEST_F(Sessions, CancelStopsTheBatchAndRollsBackTheStatement)
{
    ok("create table d(v int)\ninsert into d values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)\n"
       "create table t(v int)");
    RecordingSink sink;
    sink.cancelAfterPolls = 3;
    session_->executeBatch(utf16("insert into t select a.v from d a, d b, d c, d e, d f, d g\n"
                                 "insert into t values (-1)"),
                           sink);
    EXPECT_GT(sink.polls, 3);
    EXPECT_THAT(rows("select count(*) from t"), ElementsAre("0"));
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
}
