// The record of a run between a run and its operator: everything passed on, everything shown or
// asked written as it happens, a file only for a confirmed run, ending with the categories whose
// copies ran.

#include "migration/record/RunRecord.h"
#include "tests/support/FakeLink.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::FakeOperator;

// Checks RunRecord, which wraps a FakeOperator: the calls tested here reach the inner operator
// unchanged. Once a confirm is answered yes, each call also writes a timed line to a file in the
// first folder that accepts it. Recorded bundles a temporary folder, the inner operator and the
// record, and reads the file back while the record is still open. The password mixes a semicolon
// and a brace, and fieldText must return it exactly as given.
const auto password = QStringLiteral("s3cr;et}");

// The fixed start time supplies both the file name's yyyyMMdd-HHmmss stamp and the header's start
// line. The target database fills the middle of the name. The two categories make the header's
// category line, joined by "、".
RecordSubject subject()
{
    return {QDateTime({2026, 12, 13}, {10, 20, 31}),
            QStringLiteral("db01\\PARK,1433"),
            QStringLiteral("运维"),
            QStringLiteral("旧库"),
            QStringLiteral("新库"),
            QStringLiteral("ODBC Driver 18 for SQL Server"),
            {{CategoryId::Personnel, QStringLiteral("人事资料")},
             {CategoryId::Areas, QStringLiteral("区域信息")}}};
}

QStringList filesIn(const QString &folder)
{
    // Plain files only, so an empty list means the record wrote nothing in that folder.
    return QDir(folder).entryList(QDir::Files);
}

// The file as the test reads it now, while the record is still open.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file ending in a newline splits into a trailing empty entry. Dropping it leaves one entry
    // per written line; a missing file gives an empty list.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The line without its "yyyy-MM-dd HH:mm:ss " time; empty when the line has no time.
QString untimed(const QString &line)
{
    // Compiled once and shared across calls. A line with nothing after its time also yields an
    // empty string, so it counts as untimed too.
    static const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"));
    const QRegularExpressionMatch match = time.match(line);
    return match.hasMatch() ? line.mid(match.capturedLength()) : QString();
}

struct Recorded
{
    QTemporaryDir folder;
    FakeOperator inner;
    // Members are built in declaration order, so folder and inner exist before record takes them.
    // The temporary folder is removed when Recorded goes out of scope.
    RunRecord record {inner, subject(), {folder.path()}};

    QString path() const { return record.path(); }
    QString text() const { return linesOf(path()).join(u'\n'); }
    // Header lines and continuation lines carry no time, so this keeps only the event lines, each
    // with its time stripped.
    QStringList timedLines() const
    {
        QStringList lines;
        for (const QString &line : linesOf(path()))
            if (!untimed(line).isEmpty())
                lines << untimed(line);
        return lines;
    }
};

TEST(RunRecord, WritesEachLineAsItHappensOnceTheRunIsConfirmed)
{
    Recorded r;
    r.record.setActivity(QStringLiteral("正在连接CS数据库"));
    // An empty activity reaches the operator but adds no timed line with text.
    r.record.setActivity({});
    EXPECT_TRUE(filesIn(r.folder.path()).isEmpty()) << "nothing before the confirmation";

    // Before confirm nothing is written. Confirm creates the file, writes the header and writes
    // the earlier activity, so the first three timed lines are that activity, the question and the
    // answer.
    ASSERT_TRUE(r.record.confirm(QStringLiteral("警告"),
                                 Review {QStringLiteral("数据将从 旧库 导入到 新库")}));
    ASSERT_FALSE(r.path().isEmpty());
    EXPECT_EQ(filesIn(r.folder.path()), QStringList {"迁移记录_新库_20261213-102031.txt"});
    EXPECT_EQ(r.inner.log,
              QStringList {QStringLiteral("迁移记录：") + QDir::toNativeSeparators(r.path())});
    const QStringList header = linesOf(r.path());
    for (const QString &expected :
         {QStringLiteral("开始时间：2026-12-13 10:20:31"),
          QStringLiteral("SQL服务器地址：db01\\PARK,1433"), QStringLiteral("用户名：运维"),
          QStringLiteral("CS数据库：旧库"), QStringLiteral("BS数据库：新库"),
          QStringLiteral("ODBC驱动：ODBC Driver 18 for SQL Server"),
          QStringLiteral("导入类别：人事资料、区域信息")})
        EXPECT_TRUE(header.contains(expected)) << expected.toStdString();
    // Exactly one version line, whatever the version text is.
    EXPECT_TRUE(header.filter(QStringLiteral("程序版本：")).size() == 1);
    EXPECT_EQ(r.timedLines(),
              (QStringList {"正在连接CS数据库", "询问（警告）：数据将从 旧库 导入到 新库",
                            "回答：确定"}));

    // Each later call is in the file by the time it returns.
    r.record.copyStarted(QStringLiteral("Park_AreaParams"));
    EXPECT_EQ(r.timedLines().constLast(), QStringLiteral("开始导入 Park_AreaParams"));
    r.record.setStatus(QStringLiteral("区域信息导入完成..."));
    EXPECT_EQ(r.timedLines().constLast(), QStringLiteral("状态：区域信息导入完成..."));
    r.record.appendLog(QStringLiteral("区域信息导入完成... Park_AreaParams：删除 0 行，导入 2 行"));
    EXPECT_EQ(r.timedLines().constLast(),
              QStringLiteral("区域信息导入完成... Park_AreaParams：删除 0 行，导入 2 行"));
    r.record.showMessage(QStringLiteral("出错:第一行\n第二行"));
    const QStringList lines = linesOf(r.path());
    // A two-line message becomes a timed entry for its first line and an indented untimed line
    // below it. That is why timedLines never sees the second line.
    EXPECT_EQ(untimed(lines.at(lines.size() - 2)), QStringLiteral("提示：出错:第一行"));
    EXPECT_EQ(lines.constLast().trimmed(), QStringLiteral("第二行")) << "indented below its entry";
    r.record.finish(QStringLiteral("导入完成"));
    EXPECT_EQ(r.timedLines().constLast(), QStringLiteral("结果：导入完成"));

    // Everything reached the operator unchanged.
    EXPECT_EQ(r.inner.activities, (QStringList {"正在连接CS数据库", ""}));
    EXPECT_EQ(r.inner.confirmations, QStringList {"警告|数据将从 旧库 导入到 新库"});
    EXPECT_EQ(r.inner.copiesStarted, QStringList {"Park_AreaParams"});
    EXPECT_EQ(r.inner.statuses, QStringList {"区域信息导入完成..."});
    EXPECT_EQ(r.inner.messages, QStringList {"出错:第一行\n第二行"});
    // Two log entries: the path line logged at confirm, then the appended line.
    EXPECT_EQ(r.inner.log.size(), 2);
}

TEST(RunRecord, PassesTheAnswersAndFieldsOnUnchanged)
{
    Recorded r;
    r.inner.fields = {{Field::Password, password}};
    r.inner.ticked = {CategoryId::Areas};
    EXPECT_EQ(r.record.fieldText(Field::Password), password);
    EXPECT_TRUE(r.record.isTicked(CategoryId::Areas));
    EXPECT_FALSE(r.record.isTicked(CategoryId::Cards));
    r.record.setStartEnabled(false);
    r.record.setProgress(1, 4);
    r.record.showCheck(QStringLiteral("导入前检查"), Review {QStringLiteral("检查通过")});
    EXPECT_EQ(r.inner.startEnabled, QList<bool> {false});
    EXPECT_EQ(r.inner.progress, (QList<std::pair<int, int>> {{1, 4}}));
    // Progress and the check report reach the operator with the same values.
    EXPECT_EQ(r.inner.reports, QStringList {"导入前检查|检查通过"});
}

TEST(RunRecord, DeclinedOrNeverConfirmedRunLeavesNoFile)
{
    // A declined confirm leaves no file and logs no path. The second record never reaches a
    // confirm, so showMessage and finish alone create nothing.
    Recorded declined;
    declined.inner.answer = false;
    declined.record.setActivity(QStringLiteral("正在连接CS数据库"));
    EXPECT_FALSE(
        declined.record.confirm(QStringLiteral("警告"), Review {QStringLiteral("数据将从…")}));
    declined.record.finish(QStringLiteral("操作员取消了导入"));
    EXPECT_TRUE(filesIn(declined.folder.path()).isEmpty());
    EXPECT_TRUE(declined.inner.log.isEmpty());

    Recorded failedToConnect;
    failedToConnect.record.showMessage(QStringLiteral("连接CS数据库失败"));
    failedToConnect.record.finish(QStringLiteral("连接CS数据库失败"));
    EXPECT_TRUE(filesIn(failedToConnect.folder.path()).isEmpty());
}

TEST(RunRecord, TheSecondQuestionsAnswerIsRecordedEvenWhenItIsCancel)
{
    Recorded r;
    // The first confirm opens the file; the later one is still recorded, question and answer, even
    // when its answer is no. mid(2) skips the first question and answer.
    ASSERT_TRUE(r.record.confirm(QStringLiteral("警告"), Review {QStringLiteral("方向")}));
    r.inner.answer = false;
    EXPECT_FALSE(r.record.confirm(QStringLiteral("警告"), Review {QStringLiteral("发现以下警告")}));
    EXPECT_EQ(r.timedLines().mid(2), (QStringList {"询问（警告）：发现以下警告", "回答：取消"}));
}

// name labels the generated test; ran is the text expected after the "实际导入：" marker.
struct RanCase
{
    const char *name;
    // What the run does, in order: "+X" asks whether X is ticked and hears yes, "-X" hears no,
    // "copy" starts a copy. X: P personnel, A areas.
    QStringList steps;
    const char *ran;
};

class CategoriesThatRan : public testing::TestWithParam<RanCase>
{
};

// The run asks before each category's schema batches and again before its copies; only a copy
// that started makes a category one that ran.
TEST_P(CategoriesThatRan, AreThoseWhoseCopiesStarted)
{
    Recorded r;
    ASSERT_TRUE(r.record.confirm(QStringLiteral("警告"), Review {QStringLiteral("方向")}));
    for (const QString &step : GetParam().steps) {
        if (step == QStringLiteral("copy")) {
            r.record.copyStarted(QStringLiteral("T"));
            continue;
        }
        // Any step not ending in P stands for areas.
        const CategoryId category = step.endsWith(u'P') ? CategoryId::Personnel : CategoryId::Areas;
        r.inner.ticked.removeAll(category);
        if (step.startsWith(u'+'))
            r.inner.ticked << category;
        EXPECT_EQ(r.record.isTicked(category), step.startsWith(u'+'));
    }
    r.record.finish(QStringLiteral("导入完成"));
    // The header still lists every category in the subject, whichever of them ran.
    EXPECT_TRUE(linesOf(r.path()).contains(QStringLiteral("导入类别：人事资料、区域信息")));
    EXPECT_EQ(r.timedLines().mid(2).filter(QStringLiteral("实际导入：")),
              QStringList {QStringLiteral("实际导入：") + QString::fromUtf8(GetParam().ran)});
    EXPECT_EQ(r.timedLines().constLast(), QStringLiteral("结果：导入完成"));
}

INSTANTIATE_TEST_SUITE_P(
    RunRecord, CategoriesThatRan,
    testing::Values(RanCase {"Both", {"+P", "+P", "copy", "+A", "copy"}, "人事资料、区域信息"},
                    RanCase {
                        "UntickedBeforeItsCopies", {"+P", "-P", "+A", "copy", "copy"}, "区域信息"},
                    RanCase {"OnlyTheSchemaBatchBeforeAFailure", {"+P"}, "无"},
                    RanCase {"NeverTicked", {"-P", "+A", "copy"}, "区域信息"},
                    RanCase {"NothingRan", {}, "无"}),
    [](const auto &info) { return std::string(info.param.name); });

// A record is a help, not a gate: the run goes on and is told once.
TEST(RunRecord, FolderThatCannotBeMadeIsNotedOnceAndTheRunGoesOn)
{
    QTemporaryDir scratch;
    // A plain file stands where the folder's parent should be, so the record folder cannot be
    // created.
    const QString notAFolder = scratch.filePath(QStringLiteral("a-file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FakeOperator inner;
    RunRecord record(inner, subject(), {notAFolder + QStringLiteral("/迁移记录")});
    record.setActivity(QStringLiteral("正在连接CS数据库"));
    EXPECT_TRUE(record.confirm(QStringLiteral("警告"), Review {QStringLiteral("方向")}));
    record.appendLog(QStringLiteral("区域信息导入完成..."));
    record.showMessage(QStringLiteral("导入完成"));
    record.finish(QStringLiteral("导入完成"));

    // No file: the path stays empty, yet confirm still answered yes. The note naming the folder is
    // logged once, ahead of the run's own log line.
    EXPECT_TRUE(record.path().isEmpty());
    ASSERT_EQ(inner.log.size(), 2);
    EXPECT_TRUE(inner.log.at(0).startsWith(QStringLiteral("注意：无法写入迁移记录：")));
    EXPECT_TRUE(inner.log.at(0).contains(QStringLiteral("迁移记录"))) << "names the folder";
    EXPECT_EQ(inner.log.at(1), QStringLiteral("区域信息导入完成..."));
    EXPECT_EQ(inner.messages, QStringList {"导入完成"});
}

TEST(RunRecord, FallsBackToTheNextFolderThatTakesTheFile)
{
    QTemporaryDir scratch;
    const QString notAFolder = scratch.filePath(QStringLiteral("a-file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Its parent does not exist yet, so taking the file here means creating the missing folders as
    // well.
    const QString second = scratch.filePath(QStringLiteral("app-data/迁移记录"));
    FakeOperator inner;
    RunRecord record(inner, subject(), {notAFolder + QStringLiteral("/x"), second});
    ASSERT_TRUE(record.confirm(QStringLiteral("警告"), Review {QStringLiteral("方向")}));
    EXPECT_EQ(QFileInfo(record.path()).absolutePath(), QFileInfo(second).absoluteFilePath());
    EXPECT_EQ(inner.log,
              QStringList {QStringLiteral("迁移记录：") + QDir::toNativeSeparators(record.path())});
}

TEST(RunRecord, NeverOverwritesAnEarlierRecord)
{
    QTemporaryDir folder;
    FakeOperator inner;
    QStringList paths;
    // Three records with the same start time and target name. The second and third get -2 and -3
    // before the extension, and the first file keeps its own content.
    for (int i = 0; i < 3; ++i) {
        RunRecord record(inner, subject(), {folder.path()});
        ASSERT_TRUE(
            record.confirm(QStringLiteral("警告"), Review {QStringLiteral("第%1次").arg(i + 1)}));
        paths << QFileInfo(record.path()).fileName();
    }
    EXPECT_EQ(
        paths,
        (QStringList {"迁移记录_新库_20261213-102031.txt", "迁移记录_新库_20261213-102031-2.txt",
                      "迁移记录_新库_20261213-102031-3.txt"}));
    EXPECT_TRUE(
        linesOf(folder.filePath(paths.at(0))).join(u'\n').contains(QStringLiteral("第1次")));
}

TEST(RecordFile, NamesTheFileWithWhatWindowsAccepts)
{
    const QDateTime started({2026, 1, 2}, {3, 4, 5});
    // Each of <>:"/\|? and * and the tab becomes an underscore while dots stay, so a name with
    // backslashes keeps no separators. A name of 128 characters is cut to its first 60.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("BS松溪商城"), QStringLiteral("迁移记录_BS松溪商城_20260102-030405.txt")},
        {QStringLiteral("a<b>c:d\"e/f\\g|h?i*j"),
         QStringLiteral("迁移记录_a_b_c_d_e_f_g_h_i_j_20260102-030405.txt")},
        {QStringLiteral("tab\there"), QStringLiteral("迁移记录_tab_here_20260102-030405.txt")},
        {QStringLiteral("..\\..\\evil"), QStringLiteral("迁移记录_.._.._evil_20260102-030405.txt")},
        {QString(128, u'库'),
         QStringLiteral("迁移记录_%1_20260102-030405.txt").arg(QString(60, u'库'))},
    };
    for (const auto &[database, name] : cases)
        EXPECT_EQ(recordFileName(database, started), name) << database.toStdString();
}

TEST(RecordFile, ChosenFolderIsTheOnlyOne)
{
    // A single folder passed in comes back as the only entry.
    EXPECT_EQ(recordFolders({QStringLiteral("/records")}), QStringList {"/records"});
}

} // namespace
} // namespace qkq
