// The record of whole runs against the fixture databases: a finished run's and a failed one's
// record hold every step, the check's findings, the answers, the server's text, the categories
// that ran and the outcome, and never the password; a failed backup and a category unticked
// during the run are recorded as such, and one whose copies never started is not listed as
// imported.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "migration/RunThread.h"
#include "migration/catalogue/StandardCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace qkq::testing_categories {
namespace {

const std::string sourceName(tdslite::fixtures::defaultSourceDatabase);
const std::string targetName(tdslite::fixtures::defaultTargetDatabase);

// The record file's text; empty unless the folder holds exactly one file.
QString onlyRecordIn(const QString &folder, QString *path = nullptr)
{
    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(QDir(folder).filePath(files.constFirst()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (path)
        *path = file.fileName();
    return QString::fromUtf8(file.readAll());
}

// The record's last lines without their "yyyy-MM-dd HH:mm:ss " times.
QStringList lastLines(const QString &record, qsizetype count)
{
    const QStringList all = record.trimmed().split(u'\n');
    QStringList lines;
    for (const QString &line : all.mid(std::max<qsizetype>(0, all.size() - count)))
        lines << line.section(u' ', 2);
    return lines;
}

// Unticks `late` once the first copy of the run has started, as a person would in the window.
class UntickingOperator : public RecordingOperator
{
public:
    void copyStarted(const QString &table) override
    {
        RecordingOperator::copyStarted(table);
        ticked.remove(late);
    }
    CategoryId late = CategoryId::InLot;
};

// Unticks personnel once the run's first step, the widening of its name columns, has finished:
// its copies, which come after every category's schema steps, are then skipped.
class UntickingAfterTheWidening : public RecordingOperator
{
public:
    void setProgress(int finished, int total) override
    {
        RecordingOperator::setProgress(finished, total);
        if (finished == 1)
            ticked.remove(CategoryId::Personnel);
    }
};

struct HeadlessRun
{
    int exitCode = -1;
    QStringList output; // standard output, line by line
    QString record; // the record file's text, as read back from the disk
    QString recordPath;
};

class RunRecordEndToEnd : public testing::Test
{
protected:
    HeadlessRun runHeadless(const QString &categories)
    {
        QProcess program;
        f.startHeadless(program, QStringLiteral(QKQ_PROGRAM), categories,
                        {"--yes", "--record", records.path()});
        HeadlessRun run;
        if (!program.waitForFinished(240000))
            return run;
        run.exitCode = program.exitCode();
        run.output
            = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.record = onlyRecordIn(records.path(), &run.recordPath);
        return run;
    }

    // The run as the window starts it, on the thread its jobs run on, for what `op` has ticked.
    RunOutcome runOnJobThread(RecordingOperator &op)
    {
        RunThread jobs(op, *f.connections, standardCatalogue(), RecordPlace {records.path()});
        QEventLoop untilEnded;
        RunOutcome outcome = RunOutcome::CopyFailed;
        QObject::connect(&jobs, &RunThread::finished, &untilEnded,
                         [&](JobKind, const JobResult &result) {
                             outcome = result.outcome;
                             untilEnded.quit();
                         });
        if (!jobs.start(JobKind::Run, requestFrom(op, standardCatalogue()))) {
            ADD_FAILURE() << "the run did not start";
            return outcome;
        }
        untilEnded.exec();
        return outcome;
    }

    // Every line the run printed after the program named its record is in the record as well.
    static void expectEveryPrintedLineRecorded(const HeadlessRun &run)
    {
        const qsizetype named = run.output.indexOf(QStringLiteral("迁移记录：")
                                                   + QDir::toNativeSeparators(run.recordPath));
        ASSERT_GE(named, 0) << run.output.join(u'\n').toStdString();
        // The program frames a question as "警告: <text>" and answers "OK (--yes)"; the record
        // has the text and its own answer line.
        const QString caption = QStringLiteral("警告: ");
        for (const QString &line : run.output.mid(named + 1)) {
            if (line == QStringLiteral("OK (--yes)"))
                continue;
            const QString shown = line.startsWith(caption) ? line.mid(caption.size()) : line;
            EXPECT_TRUE(run.record.contains(shown)) << line.toStdString();
        }
    }

    // The statuses of the steps, in the order the record has them.
    static QStringList recordedStatuses(const QString &record)
    {
        QStringList statuses;
        for (const QString &line : record.split(u'\n')) {
            const qsizetype at = line.indexOf(QStringLiteral(" 状态："));
            if (at >= 0)
                statuses << line.mid(at + 4);
        }
        return statuses;
    }

    CategoryRunFixture f {sourceName, targetName};
    QTemporaryDir records;
};

TEST_F(RunRecordEndToEnd, FinishedRunHoldsEveryStepAndTheOutcome)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    // The same run in process first: the statuses every step of it shows.
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    const QStringList statuses = f.op.statuses;

    const HeadlessRun run = runHeadless(QStringLiteral("all"));
    ASSERT_EQ(run.exitCode, 0) << run.output.join(u'\n').toStdString();
    ASSERT_FALSE(run.record.isEmpty());
    EXPECT_TRUE(
        QFileInfo(run.recordPath)
            .fileName()
            .startsWith(QStringLiteral("迁移记录_%1_").arg(QString::fromStdString(f.targetName))));

    for (const QString &header :
         {QStringLiteral("SQL服务器地址：") + f.op.fields.value(Field::SqlAddress),
          QStringLiteral("用户名：") + f.server.login(),
          QStringLiteral("CS数据库：") + QString::fromStdString(f.sourceName),
          QStringLiteral("BS数据库：") + QString::fromStdString(f.targetName),
          QStringLiteral("ODBC驱动：FreeTDS"), QStringLiteral("导入类别：人事资料")})
        EXPECT_TRUE(run.record.contains(header)) << header.toStdString();
    EXPECT_TRUE(run.record.contains(QStringLiteral("回答：确定")));
    // The backup before the run, by the file the server wrote, which exists there.
    const qsizetype backup = run.record.indexOf(QStringLiteral("BS库已备份到服务器上的文件 "));
    ASSERT_GE(backup, 0) << run.record.toStdString();
    const QString backupFile = run.record.mid(backup).section(u' ', 1, 1).section(u'（', 0, 0);
    EXPECT_TRUE(QFileInfo::exists(backupFile)) << backupFile.toStdString();
    EXPECT_EQ(recordedStatuses(run.record), statuses);
    expectEveryPrintedLineRecorded(run);
    EXPECT_TRUE(run.record.contains(QStringLiteral("提示：导入完成")));
    QStringList everyCaption;
    for (const Category &category : standardCatalogue())
        everyCaption << category.caption;
    EXPECT_EQ(lastLines(run.record, 2),
              (QStringList {QStringLiteral("实际导入：") + everyCaption.join(QStringLiteral("、")),
                            QStringLiteral("结果：导入完成")}))
        << run.record.toStdString();
    EXPECT_FALSE(run.record.contains(f.server.password()));
}

TEST_F(RunRecordEndToEnd, FailedRunHoldsTheWarningTheServersTextAndTheOutcome)
{
    // Text into a number column: where the server cannot try the conversion beforehand (a target
    // at compatibility level 100 has no TRY_CONVERT), the check only warns of the declared types;
    // answered OK, the copy fails on the first text.
    RUN_OR_SKIP_WHERE_REFUSED(f.server, f.target,
                              "ALTER DATABASE " + tdslite::fixtures::quoteIdentifier(f.targetName)
                                  + " SET COMPATIBILITY_LEVEL = 100");
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark int NULL");
    const HeadlessRun run = runHeadless(QStringLiteral("areas"));
    ASSERT_EQ(run.exitCode, 1) << run.output.join(u'\n').toStdString();
    ASSERT_FALSE(run.record.isEmpty());

    EXPECT_TRUE(run.record.contains(QStringLiteral("导入前检查发现以下警告")))
        << run.record.toStdString();
    EXPECT_TRUE(run.record.contains(QStringLiteral("Remark")));
    EXPECT_EQ(run.record.count(QStringLiteral("回答：确定")), 1) << run.record.toStdString();
    expectEveryPrintedLineRecorded(run);
    EXPECT_TRUE(run.record.contains(QStringLiteral("提示：出错:"))) << run.record.toStdString();
    EXPECT_TRUE(run.record.contains(QStringLiteral("Conversion failed")))
        << run.record.toStdString();
    EXPECT_EQ(lastLines(run.record, 2),
              (QStringList {QStringLiteral("实际导入：区域信息"),
                            QStringLiteral("结果：导入出错，已全部回滚")}))
        << run.record.toStdString();
    EXPECT_FALSE(run.record.contains(f.server.password()));
}

TEST_F(RunRecordEndToEnd, FailedBackupHasAnOutcomeOfItsOwnAndNothingChanged)
{
    SKIP_UNLESS_TDSLITE(f.server, "a file put where its backup folder should be");
    const std::vector<Rows> before = f.targetSnapshot();
    // A file where the backup folder should be: the server cannot open its backup device.
    std::ofstream(f.server.backupDirectory()) << "not a folder";
    const HeadlessRun run = runHeadless(QStringLiteral("areas"));
    ASSERT_EQ(run.exitCode, 1) << run.output.join(u'\n').toStdString();
    ASSERT_FALSE(run.record.isEmpty());

    EXPECT_TRUE(run.record.contains(QStringLiteral("(3201)"))) << run.record.toStdString();
    EXPECT_EQ(lastLines(run.record, 2),
              (QStringList {
                  QStringLiteral("实际导入：无"),
                  QStringLiteral("结果：备份BS数据库失败，导入没有开始，两个数据库都没有改动")}))
        << run.record.toStdString();
    EXPECT_EQ(f.targetSnapshot(), before);
}

// In process, through the thread a window runs its jobs on: the window's ticks can change while
// the run goes on.
TEST_F(RunRecordEndToEnd, CategoryUntickedDuringTheRunIsSkippedAndRecordedSo)
{
    const Rows inLotBefore = f.target.query("SELECT * FROM Park_InData ORDER BY CardInID");
    UntickingOperator op;
    op.fields = f.op.fields;
    op.ticked = {CategoryId::Areas, CategoryId::InLot};
    ASSERT_EQ(runOnJobThread(op), RunOutcome::Finished) << op.messages.join(u'\n').toStdString();

    const QString skipped = QStringLiteral("已跳过 场内车辆：运行中取消了勾选，该类别没有导入");
    EXPECT_TRUE(op.log.contains(skipped)) << op.log.join(u'\n').toStdString();
    const QString record = onlyRecordIn(records.path());
    ASSERT_FALSE(record.isEmpty());
    EXPECT_TRUE(record.contains(QStringLiteral("导入类别：区域信息、场内车辆")));
    EXPECT_TRUE(record.contains(skipped)) << record.toStdString();
    EXPECT_EQ(
        lastLines(record, 2),
        (QStringList {QStringLiteral("实际导入：区域信息"), QStringLiteral("结果：导入完成")}))
        << record.toStdString();

    EXPECT_EQ(f.target.count("Park_AreaParams"), f.source.count("Park_AreaParams"));
    EXPECT_EQ(f.target.query("SELECT * FROM Park_InData ORDER BY CardInID"), inLotBefore);
}

// Only personnel's widening ran before it was unticked: it copied nothing, and the record does
// not list it among the categories imported.
TEST_F(RunRecordEndToEnd, PersonnelWhoseWideningAloneRanIsNotListedAsImported)
{
    const std::string deptNameBytes = "SELECT max_length FROM sys.columns WHERE object_id = "
                                      "OBJECT_ID('Pub_Hr_Dept') AND name = 'DeptName'";
    ASSERT_EQ(f.target.scalar(deptNameBytes), "40");
    const Rows departmentsBefore = f.target.query("SELECT * FROM Pub_Hr_Dept ORDER BY DeptId");
    const Rows peopleBefore = f.target.query("SELECT * FROM Pub_HR_User ORDER BY AutoID");
    UntickingAfterTheWidening op;
    op.fields = f.op.fields;
    op.ticked = {CategoryId::Personnel, CategoryId::Areas};
    ASSERT_EQ(runOnJobThread(op), RunOutcome::Finished) << op.messages.join(u'\n').toStdString();

    EXPECT_EQ(f.target.scalar(deptNameBytes), "200") << "the widening ran";
    EXPECT_EQ(f.target.query("SELECT * FROM Pub_Hr_Dept ORDER BY DeptId"), departmentsBefore);
    EXPECT_EQ(f.target.query("SELECT * FROM Pub_HR_User ORDER BY AutoID"), peopleBefore);
    EXPECT_EQ(f.target.count("Park_AreaParams"), f.source.count("Park_AreaParams"));
    const QString record = onlyRecordIn(records.path());
    ASSERT_FALSE(record.isEmpty());
    EXPECT_TRUE(
        record.contains(QStringLiteral("已跳过 人事资料：运行中取消了勾选，该类别没有导入")))
        << record.toStdString();
    EXPECT_EQ(
        lastLines(record, 2),
        (QStringList {QStringLiteral("实际导入：区域信息"), QStringLiteral("结果：导入完成")}))
        << record.toStdString();
}

} // namespace
} // namespace qkq::testing_categories

// QProcess wants an application object.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
