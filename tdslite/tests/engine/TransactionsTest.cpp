// Explicit transactions: nesting by @@TRANCOUNT, commit and rollback, what other sessions see,
// and a session that ends with its transaction open.

#include "EngineFixture.h"

#include <thread>

using namespace tdslite::testing;
using tdslite::TransactionEvent;
using ::testing::ElementsAre;

class Transactions : public EngineTest
{
protected:
    void SetUp() override { ok("create table t(v int)"); }
    std::vector<std::string> values() { return rows("select v from t order by v"); }
};

TEST_F(Transactions, NestedBeginsNeedAsManyCommits)
{
    auto sink = ok("begin tran\nbegin transaction\ninsert into t values (1)\ncommit\n"
                   "select @@trancount\ncommit tran\nselect @@trancount");
    EXPECT_THAT(sink.transactions,
                ElementsAre(TransactionEvent::Began, TransactionEvent::Committed));
    ASSERT_EQ(sink.results.size(), 2u);
    EXPECT_EQ(sink.results[0].rows[0][0], "1");
    EXPECT_EQ(sink.results[1].rows[0][0], "0");
    EXPECT_THAT(values(), ElementsAre("1"));
}

TEST_F(Transactions, RollbackUndoesEverythingAtAnyDepth)
{
    auto sink = ok("insert into t values (1)\nbegin tran\ninsert into t values (2)\nbegin tran\n"
                   "insert into t values (3)\nrollback\nselect @@trancount");
    EXPECT_THAT(sink.transactions,
                ElementsAre(TransactionEvent::Began, TransactionEvent::RolledBack));
    EXPECT_EQ(sink.results[0].rows[0][0], "0");
    EXPECT_THAT(values(), ElementsAre("1"));
}

TEST_F(Transactions, OpenTransactionSpansBatches)
{
    ok("begin tran\ninsert into t values (1)");
    ok("insert into t values (2)");
    ok("rollback");
    EXPECT_TRUE(values().empty());
}

TEST_F(Transactions, ClosingASessionRollsBackItsOpenTransaction)
{
    auto other = open();
    ok(*other, "begin tran\ninsert into t values (1)");
    other.reset();
    EXPECT_TRUE(values().empty());
}

TEST_F(Transactions, CommittedWorkIsVisibleToOtherSessionsAndPersists)
{
    ok("begin tran\ninsert into t values (7)\ncommit");
    auto other = open();
    EXPECT_THAT(rows(*other, "select v from t"), ElementsAre("7"));
    other.reset();
    session_.reset();
    engine_ = std::make_unique<tdslite::engine::Engine>(directory_);
    EXPECT_THAT(values(), ElementsAre("7"));
}

TEST_F(Transactions, SchemaChangesRollBackToo)
{
    ok("begin tran\ncreate table u(a int)\nalter table t add w int\nrollback");
    EXPECT_EQ(error("select * from u").number, 208);
    EXPECT_EQ(error("select w from t").number, 207);
}

TEST_F(Transactions, ConcurrentWriterOnItsOwnThreadGetsThrough)
{
    auto other = open();
    ok("begin tran\ninsert into t values (1)");
    std::thread writer([&] {
        RecordingSink sink;
        other->executeBatch(u"insert into t values (2)", sink);
        EXPECT_TRUE(sink.errors.empty());
    });
    ok("commit");
    writer.join();
    EXPECT_THAT(values(), ElementsAre("1", "2"));
}

// The tool's way of writing: each copy in a transaction of its own. A second session's
// transaction must wait for the first one's lock, not fail at once.
TEST_F(Transactions, WriterInItsOwnTransactionWaitsForTheOtherWriter)
{
    auto other = open();
    ok("begin tran\ninsert into t values (1)");
    ok(*other, "begin tran");
    std::thread writer([&] {
        RecordingSink sink;
        other->executeBatch(u"insert into t values (2)", sink);
        EXPECT_TRUE(sink.errors.empty()) << sink.errors.front().text;
        other->executeBatch(u"commit", sink);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the writer reaches the lock
    ok("commit");
    writer.join();
    EXPECT_THAT(values(), ElementsAre("1", "2"));
}

// The transaction's number: one for the whole of a user transaction, a new one for each
// statement outside it. sys.dm_tran_current_transaction answers on every version (with VIEW
// SERVER STATE), CURRENT_TRANSACTION_ID() from SQL Server 2016 on.
TEST_F(Transactions, TheTransactionsNumberStaysForItsLifeOnly)
{
    const std::string view = "select transaction_id from sys.dm_tran_current_transaction";
    EXPECT_EQ(error("select current_transaction_id()").number, 195) << "not before 2016";

    auto inside = ok("begin tran\n" + view + "\ninsert into t values (1)\n" + view + "\ncommit");
    ASSERT_EQ(inside.results.size(), 2u);
    EXPECT_EQ(inside.results[0].rows, inside.results[1].rows);
    const std::string first = rows(view).at(0);
    EXPECT_NE(first, inside.results[0].rows[0][0]);
    EXPECT_NE(rows(view).at(0), first) << "each statement outside is a transaction of its own";

    restartAs("13.0.1601.5");
    auto both = ok("begin tran\nselect current_transaction_id()\n" + view
                   + "\nrollback\nbegin tran\nselect current_transaction_id()\nrollback");
    ASSERT_EQ(both.results.size(), 3u);
    EXPECT_EQ(both.results[0].rows, both.results[1].rows);
    EXPECT_NE(both.results[0].rows, both.results[2].rows);
}
