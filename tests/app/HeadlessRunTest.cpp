// The headless mode on stand-in connections: what it hands the run, how it answers the
// confirmation, what it prints and which exit status it ends with.

#include "FakeConsole.h"
#include "cli/Headless.h"
#include "cli/HeadlessOperator.h"
#include "tests/support/FakeLink.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qkq;
using namespace qkq::cli;
using qkq::testing::FakeConsole;

namespace {

// Fake links hold no rows a copy could be compared with: --no-verify.
const QStringList areasOnly = {"qiankuqiao",   "--headless",  "--server",   "db01,1433",   "--user",
                               "sa",           "--source-db", "旧库",       "--target-db", "新库",
                               "--categories", "areas",       "--no-verify"};

// Where the runs of these tests leave their records: never beside the test program.
const RecordPlace &scratchRecords()
{
    static const QTemporaryDir folder;
    static const RecordPlace place {folder.path()};
    return place;
}

HeadlessOptions someOptions()
{
    HeadlessOptions options;
    options.server = QStringLiteral("db01\\PARK");
    options.user = QStringLiteral("运维");
    options.sourceDb = QStringLiteral("旧库");
    options.targetDb = QStringLiteral("新库");
    options.categories = {CategoryId::Cards, CategoryId::InLot};
    options.verifyCopies = false; // fake links hold no rows a copy could be compared with
    return options;
}

} // namespace

TEST(HeadlessOperator, HandsTheRunTheCommandLineAndPassword)
{
    FakeConsole console;
    const HeadlessOperator op(someOptions(), QStringLiteral("a;b}c"), console);
    EXPECT_EQ(op.fieldText(Field::SqlAddress), QStringLiteral("db01\\PARK"));
    EXPECT_EQ(op.fieldText(Field::UserNo), QStringLiteral("运维"));
    EXPECT_EQ(op.fieldText(Field::Password), QStringLiteral("a;b}c"));
    EXPECT_EQ(op.fieldText(Field::CsDbName), QStringLiteral("旧库"));
    EXPECT_EQ(op.fieldText(Field::BsDbName), QStringLiteral("新库"));
    for (const CategoryId id : {CategoryId::Personnel, CategoryId::Cards, CategoryId::MonthlyFees,
                                CategoryId::TempFees, CategoryId::Areas, CategoryId::InLot})
        EXPECT_EQ(op.isTicked(id), id == CategoryId::Cards || id == CategoryId::InLot);
}

// One line per finished step: its log line, which its status text heads, and not the status
// text on a line of its own as well.
TEST(HeadlessOperator, PrintsEachFinishedStepAndMessageOnceOnItsOwnLine)
{
    FakeConsole console;
    HeadlessOperator op(someOptions(), QString(), console);
    op.setActivity(QStringLiteral("正在连接CS数据库"));
    op.setStatus(QStringLiteral("部门资料导入完成..."));
    op.appendLog(QStringLiteral("部门资料导入完成... Pub_Hr_Dept：删除 0 行，导入 3 行"));
    op.showMessage(QStringLiteral("出错:Invalid object name"));
    op.showCheck(QStringLiteral("导入前检查"), Review {QStringLiteral("检查通过")});
    EXPECT_EQ(console.lines,
              (QStringList {"部门资料导入完成... Pub_Hr_Dept：删除 0 行，导入 3 行",
                            "出错:Invalid object name", "检查通过"}));
}

// With the output taken to a file, the question is also shown where its prompt is: nobody
// confirms a question they never saw.
TEST(HeadlessOperator, AsksTheQuestionItselfWhenTheOutputIsRedirected)
{
    const QString question = QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确");
    for (const bool onTheTerminal : {true, false}) {
        FakeConsole console;
        console.interactive = true;
        console.outputOnTheTerminal = onTheTerminal;
        console.typed = {QStringLiteral("y")};
        HeadlessOperator op(someOptions(), QString(), console);
        EXPECT_TRUE(op.confirm(QStringLiteral("警告"), Review {question}));
        EXPECT_EQ(console.lines.constFirst(), QStringLiteral("警告: ") + question);
        EXPECT_EQ(console.prompts,
                  QStringList {onTheTerminal ? QStringLiteral("[y/N] ")
                                             : QStringLiteral("警告: ") + question
                                       + QStringLiteral("\n[y/N] ")});
    }
}

struct ConfirmCase
{
    const char *name;
    bool assumeYes;
    bool interactive;
    QStringList typed;
    bool confirmed;
};

void PrintTo(const ConfirmCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeadlessConfirmation : public ::testing::TestWithParam<ConfirmCase>
{
};

TEST_P(HeadlessConfirmation, PrintsTheQuestionAndAnswersIt)
{
    const ConfirmCase &c = GetParam();
    FakeConsole console;
    console.interactive = c.interactive;
    console.typed = c.typed;
    HeadlessOptions options = someOptions();
    options.assumeYes = c.assumeYes;
    HeadlessOperator op(options, QString(), console);

    EXPECT_EQ(op.confirm(QStringLiteral("警告"),
                         Review {QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确")}),
              c.confirmed);
    ASSERT_FALSE(console.lines.isEmpty());
    EXPECT_EQ(console.lines.constFirst(),
              QStringLiteral("警告: 数据将从 旧库 导入到 新库 ,请确定是否正确"));
    const bool asked = !c.assumeYes && c.interactive;
    EXPECT_EQ(console.prompts, asked ? QStringList {"[y/N] "} : QStringList {});
    EXPECT_EQ(console.readEchoes, asked ? QList<bool> {true} : QList<bool> {});
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessOperator, HeadlessConfirmation,
    ::testing::Values(ConfirmCase {"YesFlag", true, false, {}, true},
                      ConfirmCase {"YesFlagOnTerminalAsksNothing", true, true, {"n"}, true},
                      ConfirmCase {"NoTerminalNoYesCancels", false, false, {"y"}, false},
                      ConfirmCase {"TypedY", false, true, {"y"}, true},
                      ConfirmCase {"TypedYesUpperCase", false, true, {" YES "}, true},
                      ConfirmCase {"TypedN", false, true, {"n"}, false},
                      ConfirmCase {"JustEnterIsNo", false, true, {""}, false},
                      ConfirmCase {"EndOfInputIsNo", false, true, {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HeadlessExitStatus, FollowsTheRunOutcome)
{
    const std::pair<RunOutcome, int> cases[] = {
        {RunOutcome::Finished, 0},
        {RunOutcome::CopyFailed, 1},
        {RunOutcome::Refused, 1},
        {RunOutcome::BackupFailed, 1},
        {RunOutcome::SourceConnectFailed, 2},
        {RunOutcome::TargetConnectFailed, 2},
        {RunOutcome::Declined, 3},
        {RunOutcome::Cancelled, 3},
    };
    for (const auto &[outcome, status] : cases)
        EXPECT_EQ(exitStatusFor(outcome), status) << int(outcome);
}

TEST(HeadlessRun, WithoutYesAndWithoutTerminalIsCancelled)
{
    auto fake = qkq::testing_support::fakeConnections();
    FakeConsole console;
    EXPECT_EQ(
        runHeadless(areasOnly, *fake.connections, scratchRecords(), QStringLiteral("pw"), console),
        ExitCancelled);
    EXPECT_EQ(fake.target->opens.size(), 1);
    EXPECT_EQ(fake.target->batches.size(), 0);
    EXPECT_TRUE(
        console.lines.constFirst().startsWith(QStringLiteral("警告: 数据将从 旧库 导入到 新库")));
    EXPECT_FALSE(console.lines.contains(QStringLiteral("导入完成")));
}

TEST(HeadlessRun, ConfirmedRunFinishesAndSaysSo)
{
    auto fake = qkq::testing_support::fakeConnections();
    FakeConsole console;
    EXPECT_EQ(runHeadless(areasOnly + QStringList {"--yes"}, *fake.connections, scratchRecords(),
                          QStringLiteral("pw"), console),
              ExitFinished);
    EXPECT_EQ(console.lines.constLast(), QStringLiteral("导入完成"));
    ASSERT_EQ(fake.source->opens.size(), 1);
    EXPECT_TRUE(fake.source->opens.constFirst().odbc.contains(QStringLiteral("旧库")));
    EXPECT_TRUE(fake.target->opens.constFirst().odbc.contains(QStringLiteral("新库")));
}

TEST(HeadlessRun, TargetThatWillNotOpenIsAConnectionFailure)
{
    auto fake = qkq::testing_support::fakeConnections(true, false);
    FakeConsole console;
    EXPECT_EQ(runHeadless(areasOnly + QStringList {"--yes"}, *fake.connections, scratchRecords(),
                          QStringLiteral("pw"), console),
              ExitConnectFailed);
    EXPECT_EQ(console.lines,
              QStringList {"连接BS数据库失败\n[28000] (18456) Login failed for user 'sa'."});
}

TEST(HeadlessRun, AsksForThePasswordWithoutEchoOnATerminal)
{
    auto fake = qkq::testing_support::fakeConnections();
    FakeConsole console;
    console.interactive = true;
    console.typed = {"typed secret", "n"};
    EXPECT_EQ(runHeadless(areasOnly, *fake.connections, scratchRecords(), std::nullopt, console),
              ExitCancelled);
    EXPECT_EQ(console.readEchoes, (QList<bool> {false, true}));
    EXPECT_EQ(console.prompts, (QStringList {"Password: ", "[y/N] "}));
    ASSERT_EQ(fake.source->opens.size(), 1);
    EXPECT_TRUE(fake.source->opens.constFirst().odbc.contains(QStringLiteral("typed secret")));
    EXPECT_FALSE(console.lines.join('\n').contains(QStringLiteral("typed secret")));
}

TEST(HeadlessRun, NoPasswordSourceIsAUsageErrorBeforeAnyConnection)
{
    auto fake = qkq::testing_support::fakeConnections();
    FakeConsole console;
    EXPECT_EQ(runHeadless(areasOnly + QStringList {"--yes"}, *fake.connections, scratchRecords(),
                          std::nullopt, console),
              ExitUsage);
    EXPECT_TRUE(console.errors.contains(QStringLiteral("QIANKUQIAO_PASSWORD")));
    EXPECT_TRUE(fake.source->opens.isEmpty());
}

TEST(HeadlessRun, EmptyPasswordFromTheEnvironmentIsStillAPassword)
{
    auto fake = qkq::testing_support::fakeConnections();
    FakeConsole console;
    console.interactive = true;
    console.typed = {"y"};
    EXPECT_EQ(runHeadless(areasOnly, *fake.connections, scratchRecords(), QString(), console),
              ExitFinished);
    EXPECT_EQ(console.readEchoes, QList<bool> {true});
}

// --check, --print-sql and a run that the check refuses: findings and batches are printed, and
// no batch reaches the target.
struct CheckCase
{
    const char *name;
    QStringList extra;
    bool targetHasTables;
    int status;
    QString printed;
};

class HeadlessCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(HeadlessCheck, PrintsAndSendsNoBatch)
{
    const CheckCase &c = GetParam();
    auto fake = qkq::testing_support::fakeConnections();
    if (!c.targetHasTables)
        fake.target->catalogueRows.clear();
    FakeConsole console;
    EXPECT_EQ(runHeadless(areasOnly + c.extra, *fake.connections, scratchRecords(),
                          QStringLiteral("pw"), console),
              c.status);
    EXPECT_TRUE(console.lines.join(u'\n').contains(c.printed))
        << console.lines.join(u'\n').toStdString();
    EXPECT_TRUE(fake.target->batches.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessRun, HeadlessCheck,
    ::testing::Values(
        // The fake links answer the catalogue only: the look around the databases (other
        // programs, the log's room) is named as not checked, which is a warning, not an error.
        CheckCase {"CheckFindsNoError", {"--check"}, true, 0, QStringLiteral("检查只发现警告")},
        CheckCase {"CheckFindsAnError",
                   {"--check"},
                   false,
                   1,
                   QStringLiteral("错误 [区域信息] 目标数据库 新库 中没有表 Park_AreaParams")},
        CheckCase {"RunRefusedEvenWithYes",
                   {"--yes"},
                   false,
                   1,
                   QStringLiteral("导入前检查发现错误，导入没有开始")},
        CheckCase {"PrintSql",
                   {"--print-sql"},
                   true,
                   0,
                   QStringLiteral("delete from Park_AreaParams\r\ninsert into Park_AreaParams(")}),
    [](const auto &info) { return std::string(info.param.name); });

// A confirmed run's record goes to --record's folder, in place of the settings' one, and its
// path is printed; a check, a preview and a declined run leave none.
TEST(HeadlessRecord, ConfirmedRunWritesItsRecordWhereTheCommandLineSays)
{
    auto fake = qkq::testing_support::fakeConnections();
    const QTemporaryDir settingsFolder;
    const QTemporaryDir commandLineFolder;
    const QString password = QStringLiteral("口令-pw7");
    FakeConsole console;
    ASSERT_EQ(runHeadless(areasOnly + QStringList {"--yes", "--record", commandLineFolder.path()},
                          *fake.connections, RecordPlace {settingsFolder.path()}, password,
                          console),
              ExitFinished);

    EXPECT_TRUE(QDir(settingsFolder.path()).isEmpty());
    const QStringList files = QDir(commandLineFolder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.constFirst().startsWith(QStringLiteral("迁移记录_新库_")));
    const QString path = QDir(commandLineFolder.path()).filePath(files.constFirst());
    EXPECT_TRUE(
        console.lines.contains(QStringLiteral("迁移记录：") + QDir::toNativeSeparators(path)))
        << console.lines.join(u'\n').toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString record = QString::fromUtf8(file.readAll());
    for (const QString &expected :
         {QStringLiteral("SQL服务器地址：db01,1433"), QStringLiteral("导入类别：区域信息"),
          QStringLiteral("询问（警告）：数据将从 旧库 导入到 新库"), QStringLiteral("回答：确定"),
          QStringLiteral("提示：导入完成"), QStringLiteral("结果：导入完成")})
        EXPECT_TRUE(record.contains(expected)) << expected.toStdString() << "\n"
                                               << record.toStdString();
    // Every line the run printed once its record was made is in the record too.
    const qsizetype made
        = console.lines.indexOf(QStringLiteral("迁移记录：") + QDir::toNativeSeparators(path));
    ASSERT_LT(made + 1, console.lines.size());
    for (const QString &line : console.lines.mid(made + 1))
        EXPECT_TRUE(record.contains(line)) << line.toStdString();
    EXPECT_FALSE(record.contains(password));
}

// The tool's own lines are written as they are: a copy of 2020 rows with the password 2020 is
// recorded as such.
TEST(HeadlessRecord, ARowCountEqualToThePasswordStaysInTheRecord)
{
    auto fake = qkq::testing_support::fakeConnections();
    fake.target->rowCounts = QList<db::RowCount>(8, 2020);
    fake.target->tableRows = 2020;
    const QTemporaryDir folder;
    FakeConsole console;
    ASSERT_EQ(runHeadless(areasOnly + QStringList {"--yes", "--record", folder.path()},
                          *fake.connections, scratchRecords(), QStringLiteral("2020"), console),
              ExitFinished)
        << console.lines.join(u'\n').toStdString();
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(folder.path()).filePath(files.constFirst()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString record = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(record.contains(QStringLiteral("Park_AreaParams：删除 2020 行，导入 2020 行")))
        << record.toStdString();
    EXPECT_FALSE(record.contains(u'*')) << record.toStdString();
}

TEST(HeadlessRecord, CheckPreviewAndDeclinedRunLeaveNone)
{
    const QStringList cases[] = {{"--check"}, {"--print-sql"}, {}};
    for (const QStringList &extra : cases) {
        auto fake = qkq::testing_support::fakeConnections();
        const QTemporaryDir folder;
        FakeConsole console;
        runHeadless(areasOnly + extra + QStringList {"--record", folder.path()}, *fake.connections,
                    scratchRecords(), QStringLiteral("pw"), console);
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << extra.join(' ').toStdString();
        EXPECT_FALSE(console.lines.join(u'\n').contains(QStringLiteral("迁移记录")));
    }
}
