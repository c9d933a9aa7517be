// The check's look around the two databases on tdslite: the other programs connected to the
// source and the target (and not the tool's own sessions), what a login without VIEW SERVER STATE
// is told, and whether the target's log and data files have room for the run.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "db/Connection.h"
#include "db/SqlQuoting.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/LogRoom.h"
#include "tests/support/TestLogin.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

// Every finding whose text holds `fragment`.
QList<Finding> mentioning(const QList<Finding> &findings, const QString &fragment)
{
    QList<Finding> found;
    for (const Finding &finding : findings)
        if (finding.text.contains(fragment))
            found << finding;
    return found;
}

class SiteCheck
{
public:
    explicit SiteCheck(tdslite::ServerVersion version = {})
        : f(std::string(defaultSourceDatabase), std::string(defaultTargetDatabase), 0, version)
    { }

    // A connection of another program, opened by the test itself under the program's own name.
    std::unique_ptr<db::Connection> connect(const QString &program, const QString &database)
    {
        QString text = odbcConnectionString(
            db::ClientSettings {},
            ConnectionFields {f.server.address(), f.server.login(), f.server.password(), database});
        text.replace(applicationName(), program);
        auto connection = std::make_unique<db::Connection>();
        connection->open(text, 10);
        return connection;
    }

    // The host the server recorded for a program's sessions, read with the test's own query.
    std::string hostOf(const QString &program)
    {
        return f.target.scalar("SELECT DISTINCT host_name FROM sys.dm_exec_sessions WHERE "
                               "program_name = N'"
                               + program.toStdString() + "'");
    }

    JobResult check(const std::vector<CategoryId> &ticked)
    {
        f.op.ticked = QSet<CategoryId>(ticked.begin(), ticked.end());
        return f.check();
    }

    CategoryRunFixture f;
    const QString sourceName = QString::fromStdString(f.sourceName);
    const QString targetName = QString::fromStdString(f.targetName);
};

struct VersionCase
{
    const char *name;
    const char *version;
};

void PrintTo(const VersionCase &c, std::ostream *out)
{
    *out << c.name;
}

class OtherPrograms : public testing::TestWithParam<VersionCase>
{
};

// From 2012 on the sessions view knows each session's database; before, sys.sysprocesses does.
TEST_P(OtherPrograms, AreNamedOnEachDatabaseAndTheToolsOwnSessionsAreNot)
{
    if (GetParam().version != tdslite::ServerVersion {}.text())
        SKIP_ON_NAMED_SERVER("presenting SQL Server " + std::string(GetParam().version));
    SiteCheck site(*tdslite::parseServerVersion(GetParam().version));
    const QString meter = QStringLiteral("收费同步");
    const QString kiosk = QStringLiteral("岗亭终端");
    const QString otherCopy
        = QStringLiteral("Qiankuqiao (pid %1)").arg(QCoreApplication::applicationPid() + 1);
    const auto meterOne = site.connect(meter, site.sourceName);
    const auto meterTwo = site.connect(meter, site.sourceName);
    const auto kioskOne = site.connect(kiosk, site.targetName);
    const auto copyOne = site.connect(otherCopy, site.targetName);
    // Another login of this process, as the database list makes: not another program.
    const auto ownLogin = site.connect(applicationName(), site.sourceName);
    const QString host = QString::fromStdString(site.hostOf(meter));
    ASSERT_FALSE(host.isEmpty());

    const JobResult result = site.check({CategoryId::Areas});
    const QString lines = findingLines(result.findings);
    const QList<Finding> onSource = mentioning(result.findings, meter);
    ASSERT_EQ(onSource.size(), 1) << lines.toStdString();
    EXPECT_EQ(onSource.front().database, site.sourceName);
    EXPECT_EQ(onSource.front().severity, Severity::Warning);
    EXPECT_TRUE(onSource.front().text.contains(QStringLiteral("%1（主机 %2，登录名 %3，2 个连接）")
                                                   .arg(meter, host, site.f.server.login())))
        << lines.toStdString();
    EXPECT_TRUE(onSource.front().text.contains(QStringLiteral("三段式名称")))
        << "what cannot be seen is said";

    const QList<Finding> onTarget = mentioning(result.findings, kiosk);
    ASSERT_EQ(onTarget.size(), 1) << lines.toStdString();
    EXPECT_EQ(onTarget.front().database, site.targetName);
    EXPECT_TRUE(onTarget.front().text.contains(QStringLiteral("%1（主机 %2，登录名 %3，1 个连接）")
                                                   .arg(kiosk, host, site.f.server.login())))
        << lines.toStdString();
    EXPECT_TRUE(onTarget.front().text.contains(otherCopy)) << "another copy of the tool is named";

    EXPECT_TRUE(mentioning(result.findings, applicationName()).isEmpty()) << lines.toStdString();
    EXPECT_EQ(result.outcome, RunOutcome::Finished) << "warnings do not refuse the run";
}

// A job whose current database is master, holding a target table in an open transaction: it is
// connected to neither database, yet it would keep the run waiting, so it is named with the table
// it locks.
TEST_P(OtherPrograms, AProgramLockingTargetTablesFromMasterIsNamedWithTheTables)
{
    SiteCheck site(*tdslite::parseServerVersion(GetParam().version));
    const QString job = QStringLiteral("夜间作业");
    const auto jobConnection = site.connect(job, QStringLiteral("master"));
    const QString jobSession
        = jobConnection->queryRows(QStringLiteral("SELECT @@SPID")).value(0).value(0);
    jobConnection->execute(QStringLiteral("BEGIN TRANSACTION; DELETE FROM %1.dbo.Pub_CardInfo")
                               .arg(db::bracketed(site.targetName)));
    const QString host = QString::fromStdString(site.hostOf(job));

    const JobResult result = site.check({CategoryId::Cards});
    jobConnection->execute(QStringLiteral("ROLLBACK TRANSACTION"));
    const QString lines = findingLines(result.findings);
    const QList<Finding> locking = mentioning(result.findings, job);
    ASSERT_EQ(locking.size(), 1) << lines.toStdString();
    EXPECT_EQ(locking.front().database, site.targetName);
    EXPECT_EQ(locking.front().severity, Severity::Warning);
    EXPECT_TRUE(locking.front().text.contains(QStringLiteral("%1（主机 %2，登录名 %3，会话 %4）锁着 ")
                                                  .arg(job, host, site.f.server.login(),
                                                       jobSession)))
        << lines.toStdString();
    EXPECT_TRUE(locking.front().text.contains(QStringLiteral("Pub_CardInfo"), Qt::CaseInsensitive))
        << lines.toStdString();
    EXPECT_TRUE(mentioning(result.findings, QStringLiteral("sys.dm_tran_locks")).isEmpty())
        << lines.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SiteChecks, OtherPrograms,
                         testing::Values(VersionCase {"Sql2012Sessions", "12.0.2000.0"},
                                         VersionCase {"Sql2008R2Processes", "10.50.6000.34"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SiteCheckWithoutViewServerState, SaysOtherConnectionsCouldNotBeSeen)
{
    SiteCheck site;
    SKIP_UNLESS_TDSLITE(site.f.server, "a login without VIEW SERVER STATE");
    site.f.server.conditions().viewServerState = false;
    const auto meter = site.connect(QStringLiteral("收费同步"), site.sourceName);

    const JobResult result = site.check({CategoryId::Areas});
    const QString lines = findingLines(result.findings);
    const QList<Finding> unseen = mentioning(result.findings, QStringLiteral("看不到其他程序"));
    ASSERT_EQ(unseen.size(), 1) << lines.toStdString();
    EXPECT_TRUE(unseen.front().text.contains(QStringLiteral("VIEW SERVER STATE")))
        << lines.toStdString();
    EXPECT_TRUE(mentioning(result.findings, QStringLiteral("收费同步")).isEmpty())
        << lines.toStdString();
}

// The fixture's target has next to no free pages in its data file, which grows without a limit:
// whether the disk holds the rows coming cannot be read without VIEW SERVER STATE, and the check
// says so, naming why, rather than passing.
TEST(SiteCheckWithoutViewServerState, SaysTheDataFilesRoomCannotBeTold)
{
    SiteCheck site;
    SKIP_UNLESS_TDSLITE(site.f.server, "a login without VIEW SERVER STATE");
    site.f.server.conditions().viewServerState = false;
    const JobResult result = site.check({CategoryId::Areas});
    const QString lines = findingLines(result.findings);
    const QList<Finding> data = mentioning(result.findings, QStringLiteral("数据文件"));
    ASSERT_EQ(data.size(), 1) << lines.toStdString();
    EXPECT_EQ(data.front().database, site.targetName);
    EXPECT_TRUE(data.front().text.startsWith(
        QStringLiteral("无法确认目标数据库 %1 的数据文件能否容纳导入的行").arg(site.targetName)))
        << lines.toStdString();
    EXPECT_TRUE(data.front().text.contains(QStringLiteral("没有 VIEW SERVER STATE 权限")))
        << lines.toStdString();

    site.f.server.conditions().viewServerState = true;
    EXPECT_TRUE(
        mentioning(site.check({CategoryId::Areas}).findings, QStringLiteral("数据文件")).isEmpty())
        << "with the disk readable, the data file may grow onto it";
}

// The pages the plan's copies delete and insert, read with the test's own queries on each side.
qint64 copiedPages(SiteCheck &site, const RunPlan &plan)
{
    const auto pages = [](SqlSession &session, const QString &table) {
        return std::stoll(
            session.scalar("SELECT ISNULL(SUM(a.used_pages), 0) FROM sys.allocation_units a "
                           "JOIN sys.partitions p ON p.partition_id = a.container_id "
                           "WHERE p.object_id = OBJECT_ID(N'"
                           + table.toStdString() + "')"));
    };
    QStringList targets;
    QStringList sources;
    qint64 total = 0;
    for (const PlannedBatch &batch : plan.batches)
        if (batch.kind == PlannedKind::Copy) {
            if (!targets.contains(batch.spec->targetTable)) {
                targets << batch.spec->targetTable;
                total += pages(site.f.target, batch.spec->targetTable);
            }
            if (!sources.contains(batch.spec->sourceTable)) {
                sources << batch.spec->sourceTable;
                total += pages(site.f.source, batch.spec->sourceTable);
            }
        }
    return total;
}

const std::vector<CategoryId> allCategories
    = {CategoryId::Personnel, CategoryId::Cards, CategoryId::MonthlyFees,
       CategoryId::TempFees,  CategoryId::Areas, CategoryId::InLot};

TEST(SiteCheckLogRoom, ALogThatCannotGrowEnoughIsWarnedWithBothFigures)
{
    SiteCheck site;
    SKIP_UNLESS_TDSLITE(site.f.server, "a log that cannot grow");
    site.f.server.conditions().logSizePages = 1;
    site.f.server.conditions().logMaxSizePages = 1;

    const JobResult result = site.check(allCategories);
    const QString lines = findingLines(result.findings);
    const QList<Finding> log = mentioning(result.findings, QStringLiteral("日志"));
    ASSERT_EQ(log.size(), 1) << lines.toStdString();
    EXPECT_EQ(log.front().database, site.targetName);
    const qint64 neededKb = kLogPagesPerDataPage * copiedPages(site, result.plan) * 8;
    ASSERT_GT(neededKb, 8);
    const QString needed = neededKb < 1024
        ? QStringLiteral("%1 KB").arg(neededKb)
        : QStringLiteral("%1 MB").arg(QString::number(double(neededKb) / 1024, 'f', 1));
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("估计需要约 %1 日志").arg(needed)))
        << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("最多只有约 8 KB 可用")))
        << lines.toStdString();
    // tdslite's databases are in SIMPLE recovery, where committing table by table would need room
    // for the largest table only: here not even that fits.
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("即使勾选“每表单独提交”，最大的一张表")))
        << lines.toStdString();
}

// With 每表单独提交 ticked under SIMPLE recovery the log must hold the largest table's copy only:
// the figure is that table's, read with the test's own queries, and the advice never asks to tick
// the box that is ticked.
TEST(SiteCheckLogRoom, CommittingEachTableNeedsRoomForTheLargestTableOnly)
{
    SiteCheck site;
    site.f.server.conditions().logSizePages = 1;
    site.f.server.conditions().logMaxSizePages = 1;
    site.f.op.commitEach = true;

    const JobResult result = site.check(allCategories);
    const QString lines = findingLines(result.findings);
    const QList<Finding> log = mentioning(result.findings, QStringLiteral("日志"));
    ASSERT_EQ(log.size(), 1) << lines.toStdString();
    QString largestTable;
    qint64 largest = 0;
    for (const PlannedBatch &batch : result.plan.batches) {
        if (batch.kind != PlannedKind::Copy)
            continue;
        RunPlan one = result.plan;
        one.batches = {batch};
        if (const qint64 pages = copiedPages(site, one); pages > largest) {
            largest = pages;
            largestTable = batch.spec->targetTable;
        }
    }
    const qint64 neededKb = kLogPagesPerDataPage * largest * 8;
    const QString needed = neededKb < 1024
        ? QStringLiteral("%1 KB").arg(neededKb)
        : QStringLiteral("%1 MB").arg(QString::number(double(neededKb) / 1024, 'f', 1));
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("估计需要约 %1 日志").arg(needed)))
        << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("最大的一张表 ") + largestTable))
        << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("“每表单独提交”已勾选")))
        << lines.toStdString();
    EXPECT_FALSE(log.front().text.contains(QStringLiteral("勾选“每表单独提交”（命令行")))
        << lines.toStdString();
}

TEST(SiteCheckLogRoom, ALogWithRoomIsNotMentioned)
{
    SiteCheck site;
    const JobResult result = site.check(allCategories);
    EXPECT_TRUE(mentioning(result.findings, QStringLiteral("日志")).isEmpty())
        << findingLines(result.findings).toStdString();
}

// SQL Server 2005 has no sys.dm_os_volume_stats: where the log must grow, the check says it
// cannot tell and names what it could not read, and still lists the other programs.
TEST(SiteCheckLogRoom, AServerWithoutTheVolumeViewIsNamedAsNotTelling)
{
    SKIP_ON_NAMED_SERVER("presenting SQL Server 2005");
    SiteCheck site(*tdslite::parseServerVersion("9.00.5000.00"));
    site.f.server.conditions().logSizePages = 1;
    const auto meter = site.connect(QStringLiteral("收费同步"), site.sourceName);

    const JobResult result = site.check(allCategories);
    const QString lines = findingLines(result.findings);
    const QList<Finding> log = mentioning(result.findings, QStringLiteral("日志"));
    ASSERT_EQ(log.size(), 1) << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("无法确认"))) << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("sys.dm_os_volume_stats")))
        << lines.toStdString();
    EXPECT_TRUE(log.front().text.contains(QStringLiteral("Invalid object name")))
        << "the server's own words: " << lines.toStdString();
    EXPECT_EQ(mentioning(result.findings, QStringLiteral("收费同步")).size(), 1)
        << lines.toStdString();
}

} // namespace
} // namespace qkq::testing_categories
