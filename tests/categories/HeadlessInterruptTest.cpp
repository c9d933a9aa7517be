// The headless program interrupted in the middle of a large copy: Ctrl-C (once or twice) and
// SIGTERM end it with status 3, the interrupted table as it was, no session of the tool holding
// the table, and a record that says so; killed outright, it still leaves its record so far.

#include "CategoryRunFixture.h"
#include "Scripts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace qkq::testing_categories {
namespace {

const std::string sourceName(tdslite::fixtures::defaultSourceDatabase);
const std::string targetName(tdslite::fixtures::defaultTargetDatabase);

struct InterruptCase
{
    const char *name;
    int signal;
    int times;
};

void PrintTo(const InterruptCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeadlessInterrupt : public testing::TestWithParam<InterruptCase>
{
};

// The text of the one record the run left in the folder; empty when there is not exactly one.
QString onlyRecordIn(const QTemporaryDir &folder)
{
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(QDir(folder.path()).filePath(files.constFirst()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The headless program copying the seeded vehicles in the lot into the target, its record in
// `records`; returns once the detail copy has started.
void startInLotCopy(QProcess &program, const CategoryRunFixture &f, const QTemporaryDir &records,
                    QString &output)
{
    QStringList arguments {"--yes", "--record", records.path()};
    // A named server may not back up at all (the real engine cannot), and a backup there would
    // leave its file behind: the interrupt is what counts here.
    if (!f.server.isTdslite())
        arguments << "--no-backup";
    f.startHeadless(program, QStringLiteral(QKQ_PROGRAM), QStringLiteral("in-lot"), arguments);
    ASSERT_TRUE(program.waitForStarted());

    // The detail copy starts after the main table's line and its count; the record says when.
    while (!output.contains(QStringLiteral("场内车辆主表信息导入完成..."))) {
        ASSERT_TRUE(program.waitForReadyRead(120000)) << output.toStdString();
        output += QString::fromUtf8(program.readAllStandardOutput());
    }
    QDeadlineTimer deadline(120000);
    while (!onlyRecordIn(records).contains(QStringLiteral("开始导入 Park_InDataDetail"))) {
        ASSERT_FALSE(deadline.hasExpired()) << onlyRecordIn(records).toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The run is one transaction: the main table, copied before the interrupt, comes back as it was
// too, and so does its identity value.
TEST_P(HeadlessInterrupt, RollsTheWholeRunBackAndExitsWithThree)
{
    const InterruptCase &c = GetParam();
    CategoryRunFixture f(sourceName, targetName, 200000);
    f.op.verify = false;
    ASSERT_EQ(f.run({CategoryId::InLot}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    const long long detailRows = f.target.count("Park_InDataDetail");
    f.target.execute("UPDATE Park_InDataDetail SET InRemark = N'kept' WHERE AutoID = "
                     "(SELECT MIN(AutoID) FROM Park_InDataDetail)");
    f.target.execute("UPDATE Park_InData SET Remark = N'kept' WHERE CardInID = "
                     "(SELECT MIN(CardInID) FROM Park_InData)");
    const auto identities = [&] {
        return f.target.scalar("SELECT CONVERT(varchar(20), IDENT_CURRENT('Park_InData')) + ',' + "
                               "CONVERT(varchar(20), IDENT_CURRENT('Park_InDataDetail'))");
    };
    const std::string identitiesBefore = identities();

    QProcess program;
    const QTemporaryDir records;
    QString output;
    startInLotCopy(program, f, records, output);
    if (HasFatalFailure())
        return;
    for (int i = 0; i < c.times; ++i) {
        ::kill(pid_t(program.processId()), c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(program.waitForFinished(120000));
    output += QString::fromUtf8(program.readAllStandardOutput());

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 3) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("正在取消，等待服务器回滚本次导入...")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("导入已取消\n"))) << output.toStdString();
    EXPECT_TRUE(
        output.trimmed().endsWith(QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同。")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("场内车辆明细表信息导入完成...")));

    EXPECT_EQ(f.target.count("Park_InDataDetail"), detailRows);
    EXPECT_EQ(f.target.count("Park_InDataDetail", "InRemark = N'kept'"), 1);
    EXPECT_EQ(f.target.count("Park_InData", "Remark = N'kept'"), 1);
    EXPECT_EQ(identities(), identitiesBefore);
    // A write of this session's own: it would wait and fail on a lock the tool still held.
    f.target.execute("DELETE FROM Park_InDataDetail WHERE 1 = 0");

    const QString record = onlyRecordIn(records);
    EXPECT_TRUE(record.contains(QStringLiteral("开始导入 Park_InDataDetail")))
        << record.toStdString();
    EXPECT_TRUE(record.trimmed().endsWith(QStringLiteral("结果：导入已取消")))
        << record.toStdString();
}

// Killed outright, the program can write nothing more: its record still holds every line up to
// the copy in flight, because each line reached the disk when it happened.
TEST(HeadlessKilled, LeavesItsRecordUpToTheCopyInFlight)
{
    CategoryRunFixture f(sourceName, targetName, 200000);
    QProcess program;
    const QTemporaryDir records;
    QString output;
    startInLotCopy(program, f, records, output);
    if (HasFatalFailure())
        return;
    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(30000));

    const QString record = onlyRecordIn(records);
    for (const QString &expected :
         {QStringLiteral("回答：确定"), QStringLiteral("状态：场内车辆主表信息导入完成..."),
          QStringLiteral("开始导入 Park_InDataDetail")})
        EXPECT_TRUE(record.contains(expected)) << expected.toStdString() << "\n"
                                               << record.toStdString();
    EXPECT_FALSE(record.contains(QStringLiteral("结果："))) << record.toStdString();
    EXPECT_FALSE(record.contains(f.server.password()));
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessInterrupt,
                         testing::Values(InterruptCase {"CtrlC", SIGINT, 1},
                                         InterruptCase {"CtrlCTwice", SIGINT, 2},
                                         InterruptCase {"Terminate", SIGTERM, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::testing_categories

// QProcess wants an application object.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
