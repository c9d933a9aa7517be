// A statement of the run that keeps running is looked at through another connection: the program
// holding the lock it waits for is named, from sys.dm_exec_requests or, where the server lacks
// that view, from sys.sysprocesses; a login that cannot see other sessions, and a server that
// answers neither view, are said as such. The statement's own result comes back untouched.

#include "migration/execute/LockWaitWatch.h"
#include "CheckLink.h"
#include "migration/plan/RunPlan.h"
#include "tests/support/FakeLink.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qkq {
namespace {

using namespace std::chrono_literals;
using testing_support::AnsweringLink;
using testing_support::FakeOperator;

// Long enough that the watch looks once: it first looks after three seconds.
constexpr auto kWaitedFor = 4s;

const QString kRequests = QStringLiteral("sys.dm_exec_requests");
const QString kProcesses = QStringLiteral("sys.sysprocesses");

db::Error missing(const QString &view)
{
    return db::Error(QStringLiteral("42S02"), 208,
                     QStringLiteral("Invalid object name '%1'.").arg(view));
}

PlannedBatch cardCopy()
{
    PlannedBatch batch;
    batch.kind = PlannedKind::Copy;
    batch.targetTable = QStringLiteral("dbo.Pub_CardInfo");
    return batch;
}

struct WatchCase
{
    const char *name;
    std::function<QList<QStringList>(const QString &)> server;
    QStringList logged; // fragments of one log line
};

void PrintTo(const WatchCase &c, std::ostream *out)
{
    *out << c.name;
}

class LockWaitWatch : public testing::TestWithParam<WatchCase>
{
};

TEST_P(LockWaitWatch, SaysWhoKeepsTheStatementWaitingAndReturnsItsResult)
{
    FakeOperator op;
    AnsweringLink observer;
    observer.answer = GetParam().server;
    const QList<db::RowCount> counts = runWatchingLocks(op, observer, cardCopy(), [] {
        std::this_thread::sleep_for(kWaitedFor);
        return QList<db::RowCount> {7, 9};
    });

    EXPECT_EQ(counts, (QList<db::RowCount> {7, 9}));
    ASSERT_FALSE(op.log.isEmpty());
    const QString &line = op.log.front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("导入 dbo.Pub_CardInfo 的语句")))
        << line.toStdString();
    for (const QString &fragment : GetParam().logged)
        EXPECT_TRUE(line.contains(fragment))
            << line.toStdString() << "\nlacks " << fragment.toStdString();
    ASSERT_FALSE(op.statuses.isEmpty());
    EXPECT_EQ(op.statuses.front(), line) << "the window's status says what the log says";
}

const QStringList kBlocked
    = {QStringLiteral("57"), QStringLiteral("夜间作业"), QStringLiteral("pc-9"),
       QStringLiteral("sa"), QStringLiteral("LCK_M_X"),  QStringLiteral("4200")};

INSTANTIATE_TEST_SUITE_P(
    Servers, LockWaitWatch,
    testing::Values(
        WatchCase {"RequestsViewNamesTheHolder",
                   [](const QString &query) -> QList<QStringList> {
                       if (query.contains(kRequests))
                           return {kBlocked};
                       throw missing(query);
                   },
                   {QStringLiteral("正在等待锁，已等待 4 秒"),
                    QStringLiteral("锁在程序 夜间作业（主机 pc-9，登录名 sa，会话 57）"),
                    QStringLiteral("LCK_M_X"), kRequests}},
        // One row per lock waited on, the wait type blank-padded as nchar; the tool's idle
        // sessions are listed too.
        WatchCase {
            "ProcessesWhereTheRequestsViewIsMissing",
            [](const QString &query) -> QList<QStringList> {
                if (query.contains(kRequests))
                    throw missing(kRequests);
                const QStringList row
                    = {QStringLiteral("57"), QStringLiteral("夜间作业"), QStringLiteral("pc-9"),
                       QStringLiteral("sa"), QStringLiteral("LCK_M_X "), QStringLiteral("0")};
                const QStringList idle
                    = {QStringLiteral("0"), {}, {}, {}, QStringLiteral("MISCELLANEOUS"),
                       QStringLiteral("0")};
                return {row, row, idle, row};
            },
            {QStringLiteral("锁在程序 夜间作业（主机 pc-9，登录名 sa，会话 57）"), kProcesses}},
        WatchCase {"NoOtherSessionVisibleWithoutViewServerState",
                   [](const QString &) { return QList<QStringList> {}; },
                   {QStringLiteral("VIEW SERVER STATE"), QStringLiteral("看不到")}},
        WatchCase {"NeitherViewAnswers",
                   [](const QString &) -> QList<QStringList> {
                       throw db::Error(QStringLiteral("42000"), 300,
                                       QStringLiteral("permission denied"));
                   },
                   {QStringLiteral("读不出"), QStringLiteral("permission denied")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LockWaitWatchEnd, AWaitThatEndsIsSaidOnceTheStatementGoesOn)
{
    FakeOperator op;
    AnsweringLink observer;
    observer.answer = [](const QString &) { return QList<QStringList> {kBlocked}; };
    runWatchingLocks(op, observer, cardCopy(), [] {
        std::this_thread::sleep_for(kWaitedFor);
        return QList<db::RowCount> {};
    });
    ASSERT_EQ(op.log.size(), 2) << op.log.join(u'\n').toStdString();
    EXPECT_TRUE(op.log.back().contains(QStringLiteral("不再等待锁")))
        << op.log.back().toStdString();
}

TEST(LockWaitWatchEnd, AQuickStatementIsNeverLookedAtAndItsFailureComesThrough)
{
    FakeOperator op;
    AnsweringLink observer;
    EXPECT_THROW(runWatchingLocks(op, observer, cardCopy(),
                                  []() -> QList<db::RowCount> {
                                      throw db::Error(QStringLiteral("HY008"), 0,
                                                      QStringLiteral("cancelled"));
                                  }),
                 db::Error);
    EXPECT_TRUE(observer.queries.isEmpty());
    EXPECT_TRUE(op.log.isEmpty());
}

} // namespace
} // namespace qkq
