// The headless program's record of whole runs against the fixture databases: a finished run's
// and a failed one's record hold every step, the check's findings, the answers, the server's
// text and the outcome, and never the password.

#include "CategoryRunFixture.h"
#include "Scripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

const std::string sourceName(tdslite::fixtures::defaultSourceDatabase);
const std::string targetName(tdslite::fixtures::defaultTargetDatabase);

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), f.server.password());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QKQ_PROGRAM),
                      {"--headless", "--server", f.op.fields.value(Field::SqlAddress), "--user",
                       f.server.login(), "--source-db", QString::fromStdString(sourceName),
                       "--target-db", QString::fromStdString(targetName), "--categories",
                       categories, "--yes", "--record", records.path()});
        program.closeWriteChannel();
        HeadlessRun run;
        if (!program.waitForFinished(240000))
            return run;
        run.exitCode = program.exitCode();
        run.output
            = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList files = QDir(records.path()).entryList(QDir::Files);
        if (files.size() != 1)
            return run;
        run.recordPath = QDir(records.path()).filePath(files.constFirst());
        QFile file(run.recordPath);
        if (file.open(QIODevice::ReadOnly))
            run.record = QString::fromUtf8(file.readAll());
        QFile::copy(run.recordPath, "/tmp/rr-sample-" + QString::number(++n) + ".txt");
        return run;
    }
    int n = 0;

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
    // The same run in process first: the statuses every step of it shows.
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    const QStringList statuses = f.op.statuses;

    const HeadlessRun run = runHeadless(QStringLiteral("all"));
    ASSERT_EQ(run.exitCode, 0) << run.output.join(u'\n').toStdString();
    ASSERT_FALSE(run.record.isEmpty());
    EXPECT_TRUE(
        QFileInfo(run.recordPath)
            .fileName()
            .startsWith(QStringLiteral("迁移记录_%1_").arg(QString::fromStdString(targetName))));

    for (const QString &header :
         {QStringLiteral("SQL服务器地址：") + f.op.fields.value(Field::SqlAddress),
          QStringLiteral("用户名：") + f.server.login(),
          QStringLiteral("CS数据库：") + QString::fromStdString(sourceName),
          QStringLiteral("BS数据库：") + QString::fromStdString(targetName),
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
    EXPECT_TRUE(run.record.trimmed().endsWith(QStringLiteral("结果：导入完成")))
        << run.record.toStdString();
    EXPECT_FALSE(run.record.contains(f.server.password()));
}

TEST_F(RunRecordEndToEnd, FailedRunHoldsTheWarningTheServersTextAndTheOutcome)
{
    // Text into a number column: where the server cannot try the conversion beforehand (a target
    // at compatibility level 100 has no TRY_CONVERT), the check only warns of the declared types;
    // answered OK, the copy fails on the first text.
    f.target.execute("ALTER DATABASE [" + targetName + "] SET COMPATIBILITY_LEVEL = 100");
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
    EXPECT_TRUE(run.record.trimmed().endsWith(
        QStringLiteral("结果：导入出错，目标数据库可能只导入了一部分")))
        << run.record.toStdString();
    EXPECT_FALSE(run.record.contains(f.server.password()));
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
