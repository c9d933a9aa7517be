// What a run leaves behind when the connection or the server fails under it, when the login is
// never answered, when a statement stalls, and when two runs write one target at once: the
// program always ends with a clear message, and no target table is left half copied.

#include "BackendSql.h"
#include "CuttingProxy.h"
#include "Demo.h"
#include "HeadlessProgram.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "ServerProcess.h"
#include "ServerUnderTest.h"
#include "db/Connection.h"
#include "db/SqlQuoting.h"
#include "migration/link/ConnectionString.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestLogin.h"

#include <engine/Engine.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace qkq::testing_reliability {
namespace {

using testing_categories::ServerUnderTest;
using testing_categories::SqlSession;

// Enough rows in the card and vehicle tables that their copies take a while.
constexpr long long kRows = 50'000;
constexpr int kLimitMs = 180'000; // a run still going after this counts as hung

const QString kFailed = QStringLiteral("出错:");

// One server for the suite (tdslite, or the one QKQ_TEST_SERVER names): the source, and a
// reference target filled by an undisturbed run. Each test writes a target database of its own.
class Faults : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server_ = new ServerUnderTest;
        source_ = server_->databaseName(sourceDb);
        const std::string reference = server_->databaseName(referenceDb);
        loadDemo(*server_, source_, {reference}, kRows);
        SqlSession probe = server_->session(reference);
        wideningFaultShows_ = testing_categories::refusesCollateInAlterColumn(*server_, probe);
        if (wideningFaultShows_)
            return;
        HeadlessResult filled
            = runHeadless(arguments(server_->address(), reference), server_->password(), kLimitMs);
        ASSERT_EQ(filled.exitCode, 0) << filled.output.toStdString();
        reference_ = targetCounts(*server_, reference);
    }
    // The suite's reference run copies every category, 人事资料 among them: without it no test
    // here has what it compares with.
    void SetUp() override
    {
        SKIP_FOR_OPEN_FAULT(wideningFaultShows_, testing_categories::kWideningRestatesCollate);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    static QStringList arguments(const QString &address, const std::string &target,
                                 const std::string &source = source_)
    {
        QStringList list = headlessArguments(address, server_->login(), q(source), q(target));
        // A named server may not back up at all (the real engine cannot), and a backup there
        // would leave its file behind: the faults are what count here.
        if (!server_->isTdslite())
            list << QStringLiteral("--no-backup");
        return list;
    }
    static QStringList arguments(quint16 port, const std::string &target,
                                 const std::string &source = source_)
    {
        return arguments(QStringLiteral("127.0.0.1,%1").arg(port), target, source);
    }
    // A fresh, empty target database for one test, by the name it has on the server.
    static std::string newTarget(const std::string &wanted)
    {
        const std::string name = server_->databaseName(wanted);
        server_->runScript(
            tdslite::fixtures::schemaScript(name, tdslite::fixtures::targetTables()));
        return name;
    }
    static QString firstStatus() { return copiedTables().front().statusText; }

    static ServerUnderTest *server_;
    static bool wideningFaultShows_;
    static std::string source_;
    static Counts reference_;
};

ServerUnderTest *Faults::server_ = nullptr;
bool Faults::wideningFaultShows_ = false;
std::string Faults::source_;
Counts Faults::reference_;

// By default the run is one transaction: a cut or a killed server leaves every table as it was
// before the run. With each table committing on its own, the tables copied before stay.
class FaultsDuringARun : public Faults, public ::testing::WithParamInterface<bool>
{
protected:
    bool commitEach() const { return GetParam(); }
    QStringList runArguments(quint16 port, const std::string &target) const
    {
        return runArguments(QStringLiteral("127.0.0.1,%1").arg(port), target);
    }
    QStringList runArguments(const QString &address, const std::string &target) const
    {
        QStringList list = arguments(address, target);
        if (commitEach())
            list << QStringLiteral("--commit-each");
        return list;
    }
    ::testing::AssertionResult leftAsPromised(const Counts &before, const Counts &after,
                                              const QString &output) const
    {
        return commitEach() ? noTableMixed(before, reference_, after, output)
                            : everyTableAsBefore(before, after);
    }
};

TEST_P(FaultsDuringARun, ConnectionCutInTheFourthCategory)
{
    const std::optional<quint16> serverPort = server_->loopbackPort();
    if (!serverPort)
        GTEST_SKIP() << "the cutting relay reaches a server on this machine only";
    const std::string target = newTarget(commitEach() ? "BS断线单表" : "BS断线");
    const Counts before = targetCounts(*server_, target);
    CuttingProxy proxy(*serverPort);
    HeadlessProgram program(runArguments(proxy.port(), target), server_->password());
    ASSERT_TRUE(program.waitForOutput(statusAfterCategory(2), kLimitMs));
    proxy.cut();
    const HeadlessResult result = program.finish(kLimitMs);

    ASSERT_TRUE(result.finished) << "hung after the cut";
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(kFailed)) << result.output.toStdString();
    EXPECT_TRUE(leftAsPromised(before, targetCounts(*server_, target), result.output));
}

TEST_P(FaultsDuringARun, ServerKilledInTheFifthCategory)
{
    SKIP_UNLESS_TDSLITE(*server_, "a server process the test may kill");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString password = server_->password();
    using namespace tdslite::fixtures;
    Counts before;
    QString output;
    {
        ServerProcess killed(data,
                             {q(schemaScript(sourceDb, sourceTables())),
                              q(schemaScript(targetDb, targetTables())),
                              q(seedScript(sourceDb, kRows))},
                             password);
        HeadlessProgram program(runArguments(killed.port(), targetDb), password);
        ASSERT_TRUE(program.waitForOutput(statusAfterCategory(3), kLimitMs));
        killed.kill();
        const HeadlessResult result = program.finish(kLimitMs);
        ASSERT_TRUE(result.finished) << "hung after the server died";
        EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(kFailed)) << result.output.toStdString();
        output = result.output;
    }
    // The server starting again on the files the killed one left.
    tdslite::engine::Engine restarted(data.toStdString());
    for (const CopiedTable &copied : copiedTables())
        before[copied.table] = 0; // the demo target starts empty
    EXPECT_TRUE(leftAsPromised(before, targetCounts(restarted, targetDb), output));
}

// Each table's current identity value, NULL where it has none.
using Seeds = std::map<QString, std::string>;
Seeds identitySeeds(SqlSession &target)
{
    Seeds seeds;
    for (const CopiedTable &copied : copiedTables())
        seeds[copied.table] = target.scalar("SELECT CONVERT(varchar(40), IDENT_CURRENT(N'"
                                            + copied.table.toStdString() + "'))");
    return seeds;
}

// Ctrl-C in the third category, on a target that held a full copy and was emptied since: every
// identity table has a last value a rollback can put back. By default all of it comes back as it
// was, identity values included; with each table committing on its own, the first two
// categories stay copied.
TEST_P(FaultsDuringARun, CtrlCInTheThirdCategory)
{
    const std::string target = newTarget(commitEach() ? "BS中断单表" : "BS中断");
    const HeadlessResult filled
        = runHeadless(arguments(server_->address(), target), server_->password(), kLimitMs);
    ASSERT_EQ(filled.exitCode, 0) << filled.output.toStdString();
    SqlSession session = server_->session(target);
    for (const CopiedTable &copied : copiedTables())
        session.execute("DELETE FROM " + copied.table.toStdString());
    const Counts before = targetCounts(*server_, target);
    const Seeds seedsBefore = identitySeeds(session);

    HeadlessProgram program(runArguments(server_->address(), target), server_->password());
    ASSERT_TRUE(program.waitForOutput(statusAfterCategory(1), kLimitMs));
    program.interrupt();
    const HeadlessResult result = program.finish(kLimitMs);

    ASSERT_TRUE(result.finished) << "hung after Ctrl-C";
    EXPECT_EQ(result.exitCode, 3) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("导入已取消"))) << result.output.toStdString();
    EXPECT_TRUE(leftAsPromised(before, targetCounts(*server_, target), result.output));
    if (!commitEach()) {
        EXPECT_TRUE(result.output.contains(QStringLiteral("已全部回滚")))
            << result.output.toStdString();
        EXPECT_EQ(identitySeeds(session), seedsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Commit, FaultsDuringARun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "EachTable" : "WholeRun");
                         });

TEST_F(Faults, LoginAcceptedButNeverAnsweredEndsAtTheLoginTimeout)
{
    qkq::testing::LoopbackPort silent(qkq::testing::LoopbackPort::Kind::Silent);
    const HeadlessResult result
        = runHeadless(arguments(silent.port(), targetDb), server_->password(), kLimitMs);
    ASSERT_TRUE(result.finished) << "hung on a silent server";
    EXPECT_EQ(result.exitCode, 2);
    // The fixed text, then the driver's time-out with its SQLSTATE.
    EXPECT_TRUE(result.output.contains(QStringLiteral("连接CS数据库失败\n[HYT00]")))
        << result.output.toStdString();
}

// A job sitting in master holds a target table in an open transaction. The run waits for it and
// says, within seconds and while it still waits, which program holds the lock, in its output and
// in its record; once the job lets go, the run goes on by itself and completes.
TEST_F(Faults, RunWaitingForAnotherProgramsLockNamesItAndCompletesOnceReleased)
{
    SKIP_UNLESS_TDSLITE(*server_,
                        "the job's own connection is opened on tdslite's loopback port");
    const std::string target = newTarget("BS锁定");
    QStringList cardTables;
    for (const Category &category : standardCatalogue())
        if (category.id == CategoryId::Cards)
            for (const CopyStep &step : category.steps)
                if (const auto *copy = std::get_if<Copy>(&step.action))
                    cardTables << copy->spec.targetTable;
    ASSERT_FALSE(cardTables.isEmpty());
    const QString table = cardTables.front();
    const QString job = QStringLiteral("夜间作业");
    QString odbc = testing_support::localOdbcString(*server_->loopbackPort(), server_->login(),
                                                    server_->password(), QStringLiteral("master"));
    odbc.replace(applicationName(), job);
    db::Connection jobConnection;
    jobConnection.open(odbc, 10);
    const QString jobSession = jobConnection.queryRows(QStringLiteral("SELECT @@SPID")).value(0).value(0);
    jobConnection.execute(QStringLiteral("BEGIN TRANSACTION; DELETE FROM %1.dbo.%2")
                              .arg(db::bracketed(q(target)), table));

    // The cards alone: the lock is met by the first copy, with nothing run before it.
    QStringList cardsOnly = arguments(*server_->loopbackPort(), target);
    cardsOnly[cardsOnly.indexOf(QStringLiteral("--categories")) + 1] = QStringLiteral("cards");
    HeadlessProgram program(cardsOnly, server_->password());
    const QString waiting = QStringLiteral("正在等待锁");
    const bool told = program.waitForOutput(waiting, kLimitMs);
    // Some seconds more: the run must still be waiting, not failed or cancelled.
    const bool endedWhileHeld = program.waitForOutput(kFailed, 3000);
    jobConnection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    const HeadlessResult result = program.finish(kLimitMs);

    ASSERT_TRUE(told) << result.output.toStdString();
    EXPECT_FALSE(endedWhileHeld) << result.output.toStdString();
    ASSERT_TRUE(result.finished) << "hung after the lock was released";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QString waitLine = result.output.section(waiting, 0, 0).section(u'\n', -1)
        + result.output.section(waiting, 1).section(u'\n', 0, 0);
    EXPECT_TRUE(waitLine.contains(table)) << waitLine.toStdString();
    EXPECT_TRUE(waitLine.contains(QStringLiteral("程序 %1（主机 ").arg(job))) << waitLine.toStdString();
    EXPECT_TRUE(waitLine.contains(QStringLiteral("登录名 %1，会话 %2）").arg(server_->login(), jobSession)))
        << waitLine.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("不再等待锁"))) << result.output.toStdString();
    const Counts after = targetCounts(*server_, target);
    for (const QString &copied : cardTables)
        EXPECT_EQ(after.at(copied), reference_.at(copied)) << copied.toStdString();

    const QString recordMark = QStringLiteral("迁移记录：");
    QFile record(result.output.section(recordMark, 1).section(u'\n', 0, 0).trimmed());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << record.fileName().toStdString();
    const QString recorded = QString::fromUtf8(record.readAll());
    const QString recordedWait = recorded.section(waiting, 0, 0).section(u'\n', -1)
        + recorded.section(waiting, 1).section(u'\n', 0, 0);
    EXPECT_TRUE(recordedWait.contains(table)) << recorded.toStdString();
    EXPECT_TRUE(recordedWait.contains(QStringLiteral("程序 %1（主机 ").arg(job)))
        << recorded.toStdString();
    EXPECT_TRUE(recordedWait.contains(QStringLiteral("会话 %1）").arg(jobSession)))
        << recorded.toStdString();
}

// A statement the server never finishes: the tool sets no statement time-out, so the run waits
// as long as the server keeps the connection; when the server goes, it ends with 出错: and the
// lost connection's text.
TEST_F(Faults, StalledStatementWaitsUntilTheServerGivesUp)
{
    SKIP_UNLESS_TDSLITE(*server_, "the scripted server, which is tdslite's");
    using tdslite::scripted::Reply;
    auto stalling = std::make_unique<testing_support::ScriptedServer>();
    auto &backend = stalling->backend();
    backend.addDatabase(q(sourceDb).toStdU16String());
    backend.addDatabase(q(targetDb).toStdU16String());
    backend.onBatch(u"BEGIN TRANSACTION", {Reply::transaction(tdslite::TransactionEvent::Began)});
    backend.onBatch(u"ROLLBACK TRANSACTION",
                    {Reply::transaction(tdslite::TransactionEvent::RolledBack)});
    backend.onBatchContaining(u"alter table", {Reply::hangUntilCancelled()});
    // The check before the first delete finds what the catalogue needs. Personnel only: its
    // first batch is the one that stalls.
    stalling->answerCatalogueQuery(standardCatalogue());
    QStringList personnelOnly = arguments(stalling->port(), targetDb);
    personnelOnly[personnelOnly.indexOf(QStringLiteral("--categories")) + 1]
        = QStringLiteral("personnel");
    // The script answers no BACKUP: the stall is the point here, not the backup before it.
    personnelOnly << QStringLiteral("--no-backup");
    HeadlessProgram program(personnelOnly, stalling->password());
    ASSERT_TRUE(backend.waitForBatches(2, std::chrono::milliseconds(kLimitMs)));

    // The stall is held a few seconds before the server goes: a statement time-out, the tool's
    // or its driver's, would end it meanwhile by cancelling the statement on the server and
    // failing with the driver's time-out.
    const bool failedDuringTheStall = program.waitForOutput(kFailed, 3000);
    // When the server goes, the statement is still running there and the program still waits.
    EXPECT_EQ(backend.cancelledBatchCount(), 0u) << "the tool cancelled the stalled statement";
    EXPECT_FALSE(failedDuringTheStall) << "the run ended while the server still held it";
    stalling.reset();
    const HeadlessResult result = program.finish(kLimitMs);
    ASSERT_TRUE(result.finished) << "hung after the server went away";
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    // The failure is the lost connection's (FreeTDS's words), not a time-out.
    EXPECT_TRUE(result.output.contains(kFailed + QStringLiteral("Unexpected EOF from the server")))
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("HYT00"))) << result.output.toStdString();
}

// Two engineers start a cut-over into the same target from two different sources. Each table
// ends as one source's full copy, never both or a mix.
TEST_F(Faults, TwoRunsIntoOneTargetLeaveEachTableFromOneSource)
{
    const std::string otherSource = server_->databaseName("CS第二");
    const std::string otherReference = server_->databaseName("BS参照二");
    loadDemo(*server_, otherSource, {otherReference});
    ASSERT_EQ(runHeadless(arguments(server_->address(), otherReference, otherSource),
                          server_->password(), kLimitMs)
                  .exitCode,
              0);
    const Counts fromOther = targetCounts(*server_, otherReference);

    const std::string target = newTarget("BS同时");
    HeadlessProgram first(arguments(server_->address(), target), server_->password());
    HeadlessProgram second(arguments(server_->address(), target, otherSource), server_->password());
    const HeadlessResult results[] = {first.finish(kLimitMs), second.finish(kLimitMs)};

    bool bothFinished = true;
    for (const HeadlessResult &result : results) {
        ASSERT_TRUE(result.finished);
        EXPECT_TRUE(result.exitCode == 0
                    || (result.exitCode == 1 && result.output.contains(kFailed)))
            << result.output.toStdString();
        bothFinished = bothFinished && result.exitCode == 0;
    }
    const Counts after = targetCounts(*server_, target);
    for (const CopiedTable &copied : copiedTables()) {
        const long long rows = after.at(copied.table);
        EXPECT_TRUE(rows == reference_.at(copied.table) || rows == fromOther.at(copied.table)
                    || (!bothFinished && rows == 0))
            << copied.table.toStdString() << ": " << rows << " rows; one source gives "
            << reference_.at(copied.table) << ", the other " << fromOther.at(copied.table);
    }
}

} // namespace
} // namespace qkq::testing_reliability
