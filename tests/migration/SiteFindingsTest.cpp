// The check's look around the two databases on servers whose answers the test states: the advice
// the commit mode and the recovery model choose, the room a log or the data files may grow into,
// Express's cap, and the rule named as not checked where a view is missing.

#include "migration/check/SiteFindings.h"
#include "CheckLink.h"
#include "migration/check/DataRoom.h"
#include "migration/check/LogRoom.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::AnsweringLink;

// A server whose views answer as `answers` says, by a fragment of the query; a fragment mapped to
// nothing is a view the server does not have.
struct Answers
{
    // Entries are tried in order, and the first fragment the query contains gives the answer.
    // Where one query could contain two fragments, the earlier entry wins, so list order matters.
    QList<QPair<QString, std::optional<QList<QStringList>>>> byFragment;

    QList<QStringList> operator()(const QString &query) const
    {
        for (const auto &[fragment, rows] : byFragment)
            if (query.contains(fragment)) {
                // A fragment mapped to nullopt throws as a missing object does (42S02, error 208),
                // with the fragment as the object's name. Findings then quote that text.
                if (!rows)
                    throw db::Error(QStringLiteral("42S02"), 208,
                                    QStringLiteral("Invalid object name '%1'.").arg(fragment));
                return *rows;
            }
        // A query no fragment matches gets no rows rather than an error.
        return {};
    }
};

class SiteFindings : public testing::Test
{
protected:
    // Builds a one-copy plan from AreaParams in CS to Park_AreaParams in BS. The spec is a member,
    // so the batch's pointer to it stays valid for the fixture's life.
    SiteFindings()
    {
        spec.targetTable = QStringLiteral("Park_AreaParams");
        spec.sourceTable = QStringLiteral("AreaParams");
        PlannedBatch copy;
        copy.kind = PlannedKind::Copy;
        copy.spec = &spec;
        plan.sourceDatabase = QStringLiteral("CS");
        plan.targetDatabase = QStringLiteral("BS");
        plan.batches = {copy};
        // 200 pages of rows on each side: 1200 pages (9.4 MB) of log needed.
        source.answer = Answers {{{QStringLiteral("sys.allocation_units"), {{{"0", "200"}}}}}};
    }

    // The target: its tables' pages, one log file as sys.database_files gives it (size, max_size,
    // growth, pages used), the disk's free bytes and the recovery model.
    void target(const QStringList &logFile, std::optional<QList<QStringList>> disk,
                std::optional<QList<QStringList>> recovery = QList<QStringList> {{"SIMPLE"}})
    {
        // The log-file row is a leading "2" followed by the test's four values. Passing nullopt
        // for the disk or recovery answer makes that query fail as a missing view would.
        targetLink.answer = Answers {{{QStringLiteral("sys.allocation_units"), {{{"0", "200"}}}},
                                      {QStringLiteral("sys.database_files"),
                                       QList<QStringList> {QStringList {"2"} + logFile}},
                                      {QStringLiteral("sys.dm_os_volume_stats"), disk},
                                      {QStringLiteral("recovery_model_desc"), recovery}}};
    }

    // The right defaults to held. At most one log finding may come back, and none is returned as
    // an empty string.
    QString logText(const ServerStateRight &right = {ServerStateRight::Answer::Held, {}})
    {
        const QList<Finding> findings = logRoomFindings(source, targetLink, plan, right);
        EXPECT_LE(findings.size(), 1);
        return findings.isEmpty() ? QString() : findings.front().text;
    }

    CopySpec spec;
    RunPlan plan;
    AnsweringLink source;
    AnsweringLink targetLink;
};

// A recovery case: the answer to the recovery-model query (nullopt: the query fails) and the
// advice the finding must contain.
struct RecoveryCase
{
    const char *name;
    std::optional<QList<QStringList>> answer;
    const char *advice;
};

class RecoveryAdvice : public SiteFindings, public testing::WithParamInterface<RecoveryCase>
{
};

// Under SIMPLE a commit per table lets the log be reused; under FULL only more room helps.
TEST_P(RecoveryAdvice, FollowsTheRecoveryModel)
{
    // Size 1000 pages, maximum 1000, no growth, 400 used: 600 pages, 4800 KB ≈ 4.7 MB, are free.
    // That is short of 9.4 MB, so every case yields a finding and only the advice differs.
    target({"1000", "1000", "0", "400"}, QList<QStringList> {}, GetParam().answer);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("估计需要约 9.4 MB 日志"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("最多只有约 4.7 MB 可用"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().advice))) << text.toStdString();
}

// With a single copy in the plan, the largest table needs the whole 9.4 MB, so under SIMPLE
// committing each table cannot help. FULL and BULK_LOGGED get their own advice, and the failed
// query yields the sentence that the model was not told.
INSTANTIATE_TEST_SUITE_P(
    Check, RecoveryAdvice,
    testing::Values(
        RecoveryCase {"Simple", QList<QStringList> {{"SIMPLE"}},
                      "即使勾选“每表单独提交”，最大的一张表 Park_AreaParams 也需要约 9.4 MB"},
        RecoveryCase {"Full", QList<QStringList> {{"FULL"}}, "每表单独提交也不能让日志变小"},
        RecoveryCase {"BulkLogged", QList<QStringList> {{"BULK_LOGGED"}}, "BULK_LOGGED 恢复模式"},
        RecoveryCase {"Unknown", std::nullopt, "服务器没有告知恢复模式"}),
    [](const auto &info) { return std::string(info.param.name); });

struct GrowthCase
{
    const char *name;
    QStringList logFile; // size, max_size, growth, pages used
    std::optional<QList<QStringList>> disk; // available_bytes; nullopt: no such view
    bool heldRight;
    const char *expected; // empty: no finding
};

class LogGrowth : public SiteFindings, public testing::WithParamInterface<GrowthCase>
{
};

TEST_P(LogGrowth, CountsOnlyTheRoomTheServerVouchesFor)
{
    const GrowthCase &c = GetParam();
    // The disk answer and the held right decide whether growth beyond the file's free pages can be
    // counted.
    target(c.logFile, c.disk);
    const QString text = logText(
        {c.heldRight ? ServerStateRight::Answer::Held : ServerStateRight::Answer::NotHeld, {}});
    // An empty expected text means no finding.
    if (!*c.expected) {
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        return;
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << text.toStdString();
}

// FreeSpaceEnough has 1900 free pages (≈14.8 MB), above the 9.4 MB needed. UnlimitedOnAFullDisk
// has no free pages, and the disk's 819200 bytes, 800 KB, bound its growth. MaximumBelowTheDisk
// has 50 free pages (400 KB) plus growth to its 300-page maximum, 200 pages (1.6 MB), ≈2.0 MB in
// all. Without the right or the view, an unlimited log cannot be bounded. A 300-page maximum falls
// short whatever the disk, while a 5000-page maximum is reported by what the settings allow.
INSTANTIATE_TEST_SUITE_P(
    Check, LogGrowth,
    testing::Values(GrowthCase {"FreeSpaceEnough", {"2000", "2000", "0", "100"}, {}, true, ""},
                    GrowthCase {"UnlimitedOnABigDisk",
                                {"100", "-1", "10", "100"},
                                QList<QStringList> {{"10000000000"}},
                                true,
                                ""},
                    GrowthCase {"UnlimitedOnAFullDisk",
                                {"100", "268435456", "10", "100"},
                                QList<QStringList> {{"819200"}},
                                true,
                                "最多只有约 800 KB 可用（现有空余 0 KB，还能增长 800 KB）"},
                    GrowthCase {"MaximumBelowTheDisk",
                                {"100", "300", "10", "50"},
                                QList<QStringList> {{"10000000000"}},
                                true,
                                "最多只有约 2.0 MB 可用（现有空余 400 KB，还能增长 1.6 MB）"},
                    GrowthCase {"UnlimitedWithoutTheRightToSeeTheDisk",
                                {"100", "-1", "10", "100"},
                                {},
                                false,
                                "无法确认目标数据库 BS 的日志能否容纳这次导入"},
                    GrowthCase {"UnlimitedOnAServerWithoutTheView",
                                {"100", "-1", "10", "100"},
                                std::nullopt,
                                true,
                                "Invalid object name 'sys.dm_os_volume_stats'"},
                    GrowthCase {"MaximumTooSmallWhateverTheDisk",
                                {"100", "300", "10", "50"},
                                std::nullopt,
                                true,
                                "可能容纳不下"},
                    GrowthCase {"MaximumLargeEnoughButDiskUnknown",
                                {"100", "5000", "10", "50"},
                                std::nullopt,
                                true,
                                "日志文件的设置最多允许"}),
    [](const auto &info) { return std::string(info.param.name); });

// The pages in use in both databases' data files hold the tables': where the log has room for
// three times those, the tables are not measured; where it may not, they are, and the finding
// gives their figure.
struct DataFileCase
{
    const char *name;
    std::optional<QList<QStringList>> sourceDataPages; // nullopt: the server does not say
    QList<QStringList> targetDataPages;
    QStringList logFile; // size, max_size, growth, pages used
    bool tablesMeasured;
    const char *expected; // empty: no finding
};

class DataFilesBound : public SiteFindings, public testing::WithParamInterface<DataFileCase>
{
};

// Log free: 2000 − 100 = 1900 pages. In FitTheLog, data pages 300 + 300 = 600, three times 1800,
// fit, so nothing is measured. In TooLargeButTheTablesFit, 800 × 3 = 2400 do not fit, so tables
// are measured: 1200 pages, which fit. In NeitherFits, 500 − 100 = 400 pages is below 1200. An
// unknown or null data-file answer also forces measuring.
TEST_P(DataFilesBound, TheTablesAreMeasuredOnlyWhereTheLogMayNotHoldThem)
{
    const DataFileCase &c = GetParam();
    // The data-file fragment is listed before sys.allocation_units on both sides.
    source.answer = Answers {{{QStringLiteral("WHERE type = 0"), c.sourceDataPages},
                              {QStringLiteral("sys.allocation_units"), {{{"0", "200"}}}}}};
    targetLink.answer = Answers {
        {{QStringLiteral("WHERE type = 0"), c.targetDataPages},
         {QStringLiteral("sys.allocation_units"), {{{"0", "200"}}}},
         {QStringLiteral("sys.database_files"), QList<QStringList> {QStringList {"2"} + c.logFile}},
         {QStringLiteral("recovery_model_desc"), QList<QStringList> {{"FULL"}}}}};
    const QString text = logText();
    // A link counts as measured once it was asked anything containing sys.allocation_units.
    const auto measured = [](const AnsweringLink &link) {
        return !link.queries.filter(QStringLiteral("sys.allocation_units")).isEmpty();
    };
    // Both sides are measured or neither.
    EXPECT_EQ(measured(source), c.tablesMeasured);
    EXPECT_EQ(measured(targetLink), c.tablesMeasured);
    if (!*c.expected)
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    else
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << text.toStdString();
}

// The tables hold 200 pages on each side: 1200 pages (9.4 MB) of log needed.
INSTANTIATE_TEST_SUITE_P(Check, DataFilesBound,
                         testing::Values(DataFileCase {"FitTheLog",
                                                       QList<QStringList> {{"300"}},
                                                       {{"300"}},
                                                       {"2000", "2000", "0", "100"},
                                                       false,
                                                       ""},
                                         DataFileCase {"TooLargeButTheTablesFit",
                                                       QList<QStringList> {{"400"}},
                                                       {{"400"}},
                                                       {"2000", "2000", "0", "100"},
                                                       true,
                                                       ""},
                                         DataFileCase {"NeitherFits",
                                                       QList<QStringList> {{"300"}},
                                                       {{"300"}},
                                                       {"500", "500", "0", "100"},
                                                       true,
                                                       "估计需要约 9.4 MB 日志"},
                                         DataFileCase {"SourceUnknown",
                                                       std::nullopt,
                                                       {{"300"}},
                                                       {"2000", "2000", "0", "100"},
                                                       true,
                                                       ""},
                                         DataFileCase {"TargetSaysNull",
                                                       QList<QStringList> {{"300"}},
                                                       {{QString()}},
                                                       {"2000", "2000", "0", "100"},
                                                       true,
                                                       ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two copies: Park_AreaParams with 100 pages on each side (600 pages, 4.7 MB, of log alone) and
// Park_CarType with 50 (300 pages); 900 pages (7.0 MB) as one transaction. The server answers each
// table's pages by its place in the query's list.
const QList<QStringList> bothTables = {{"0", "100"}, {"1", "50"}};

class TwoCopies : public testing::Test
{
protected:
    TwoCopies()
    {
        areas.targetTable = areas.sourceTable = QStringLiteral("Park_AreaParams");
        carTypes.targetTable = carTypes.sourceTable = QStringLiteral("Park_CarType");
        // Appends one copy per spec, Park_AreaParams first, then Park_CarType, pointing at the
        // fixture's members so the pointers outlive the plan's use.
        for (const CopySpec *spec : {&areas, &carTypes}) {
            PlannedBatch copy;
            copy.kind = PlannedKind::Copy;
            copy.spec = spec;
            plan.batches << copy;
        }
        plan.sourceDatabase = QStringLiteral("CS");
        plan.targetDatabase = QStringLiteral("BS");
        source.answer = Answers {{{QStringLiteral("sys.allocation_units"), bothTables}}};
    }

    CopySpec areas;
    CopySpec carTypes;
    RunPlan plan;
    AnsweringLink source;
    AnsweringLink targetLink;
};

struct CommitCase
{
    const char *name;
    CommitMode mode;
    std::optional<QList<QStringList>> recovery;
    const char *logPagesUsed; // of 1000, which cannot grow
    const char *expected; // empty: no finding
    const char *absent; // what the finding must not say
};

class LogByCommitMode : public TwoCopies, public testing::WithParamInterface<CommitCase>
{
};

// Each table committing on its own under SIMPLE, only the largest copy must fit; the advice to
// tick 每表单独提交 is given only where it is not ticked and would be enough.
TEST_P(LogByCommitMode, NeedsAndAdvisesByHowTheRunCommits)
{
    const CommitCase &c = GetParam();
    plan.commitMode = c.mode;
    // The log has 1000 pages and cannot grow. 400 used leaves 600 (4.7 MB); 500 used leaves 500
    // (≈3.9 MB). The whole run needs 900 pages (7.0 MB); the largest copy needs 600 (4.7 MB).
    targetLink.answer = Answers {{{QStringLiteral("sys.allocation_units"), bothTables},
                                  {QStringLiteral("WHERE type = 1"),
                                   QList<QStringList> {{"2", "1000", "1000", "0", c.logPagesUsed}}},
                                  {QStringLiteral("recovery_model_desc"), c.recovery}}};
    const QList<Finding> findings
        = logRoomFindings(source, targetLink, plan, {ServerStateRight::Answer::Held, {}});
    if (!*c.expected) {
        EXPECT_TRUE(findings.isEmpty()) << findingLines(findings).toStdString();
        return;
    }
    ASSERT_EQ(findings.size(), 1);
    const QString text = findings.front().text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << text.toStdString();
    // Each case also names a text that must be absent, keeping advice out where it does not apply.
    EXPECT_FALSE(text.contains(QString::fromUtf8(c.absent))) << text.toStdString();
}

const auto simple = QList<QStringList> {{"SIMPLE"}};
const auto full = QList<QStringList> {{"FULL"}};
// The advice to tick commit-each, which must be absent whenever that mode is already ticked or
// would not be enough.
const char *const adviceToTick = "勾选“每表单独提交”（命令行 --commit-each）后";

// WholeRun under SIMPLE with 600 free pages lacks the 900 needed, but the largest table's 600 fit,
// so it is advised to commit each table. EachTable under SIMPLE with 600 free needs nothing. With
// 500 free it needs 4.7 MB, names Park_AreaParams and says the mode is ticked. WholeRun with 500
// free is told even the largest does not fit. FULL or an unknown model count all 900 pages.
INSTANTIATE_TEST_SUITE_P(
    Check, LogByCommitMode,
    testing::Values(
        CommitCase {"WholeRunUnderSimpleWhereTheLargestFits", CommitMode::WholeRun, simple, "400",
                    "估计需要约 7.0 MB 日志", "即使"},
        CommitCase {"WholeRunUnderSimpleIsAdvisedToCommitEachTable", CommitMode::WholeRun, simple,
                    "400", "最大的一张表 Park_AreaParams 约需 4.7 MB 日志，现有日志容纳得下",
                    "即使"},
        CommitCase {"EachTableUnderSimpleWhereTheLargestFits", CommitMode::EachTable, simple, "400",
                    "", ""},
        CommitCase {"EachTableUnderSimpleNeedsTheLargestOnly", CommitMode::EachTable, simple, "500",
                    "估计需要约 4.7 MB 日志", adviceToTick},
        CommitCase {"EachTableUnderSimpleNamesTheLargest", CommitMode::EachTable, simple, "500",
                    "要容纳的是最大的一张表 Park_AreaParams", "7.0 MB"},
        CommitCase {"EachTableUnderSimpleSaysItIsTicked", CommitMode::EachTable, simple, "500",
                    "“每表单独提交”已勾选", adviceToTick},
        CommitCase {
            "WholeRunUnderSimpleWhereEvenTheLargestDoesNotFit", CommitMode::WholeRun, simple, "500",
            "即使勾选“每表单独提交”，最大的一张表 Park_AreaParams 也需要约 4.7 MB", adviceToTick},
        CommitCase {"EachTableUnderFullNeedsEveryTable", CommitMode::EachTable, full, "400",
                    "估计需要约 7.0 MB 日志", adviceToTick},
        CommitCase {"EachTableUnderFullAdvisesLogBackups", CommitMode::EachTable, full, "400",
                    "在导入期间备份日志", "已勾选"},
        CommitCase {"EachTableWithoutTheModelCountsEveryTable", CommitMode::EachTable, std::nullopt,
                    "400", "按容纳全部的表估计", adviceToTick}),
    [](const auto &info) { return std::string(info.param.name); });

struct DataCase
{
    const char *name;
    QStringList dataFile; // size, max_size, growth, pages used
    std::optional<QList<QStringList>> engineEdition; // nullopt: refused
    const char *productVersion;
    bool heldRight;
    const char *expected; // empty: no finding
    const char *alsoExpected;
};

class DataRoom : public TwoCopies, public testing::WithParamInterface<DataCase>
{
};

// The copied source tables hold 150 pages (1.2 MB); the disk has 100 GB free.
TEST_P(DataRoom, ComparesTheRowsComingWithTheDataFilesAndTheEditionsCap)
{
    const DataCase &c = GetParam();
    // The "'Edition'" query fails in every case, so the edition rests on EngineEdition alone, and
    // nullopt there makes that query fail as well.
    targetLink.answer = Answers {
        {{QStringLiteral("WHERE type = 0"), QList<QStringList> {QStringList {"1"} + c.dataFile}},
         {QStringLiteral("EngineEdition"), c.engineEdition},
         {QStringLiteral("'Edition'"), std::nullopt},
         {QStringLiteral("ProductVersion"), QList<QStringList> {{c.productVersion}}},
         {QStringLiteral("sys.dm_os_volume_stats"), QList<QStringList> {{"107374182400"}}}}};
    const QList<Finding> findings = dataRoomFindings(
        source, targetLink, plan,
        {c.heldRight ? ServerStateRight::Answer::Held : ServerStateRight::Answer::NotHeld, {}});
    if (!*c.expected) {
        EXPECT_TRUE(findings.isEmpty()) << findingLines(findings).toStdString();
        return;
    }
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.front().severity, Severity::Warning);
    EXPECT_EQ(findings.front().database, QStringLiteral("BS"));
    const QString text = findings.front().text;
    // Data-file findings must never speak of the log.
    EXPECT_FALSE(text.contains(QStringLiteral("日志"))) << text.toStdString();
    for (const char *fragment : {c.expected, c.alsoExpected})
        EXPECT_TRUE(text.contains(QString::fromUtf8(fragment))) << text.toStdString();
}

// Answers to the EngineEdition query for the test's standard and Express servers.
const auto standard = QList<QStringList> {{"2"}};
const auto express = QList<QStringList> {{"4"}};

// Source tables hold 150 pages, 1200 KB. MaximumSizeTooSmall has 50 free pages (400 KB) plus
// growth to its 250-page maximum (400 KB), 800 KB in all. At 524200 used pages, the 2008 Express
// case has under 1.2 MB left before 4 GB. In the 2016 Express case, 1310650 pages is 10239.5 MB,
// near its 10 GB cap. An unread edition matters only on the 600000-page database, not the
// 1000-page one.
INSTANTIATE_TEST_SUITE_P(
    Check, DataRoom,
    testing::Values(
        DataCase {"FreeSpaceEnough",
                  {"1000", "-1", "128", "100"},
                  standard,
                  "12.0.2000.8",
                  false,
                  "",
                  ""},
        DataCase {
            "GrowsOnABigDisk", {"100", "-1", "128", "100"}, standard, "12.0.2000.8", true, "", ""},
        DataCase {"MaximumSizeTooSmall",
                  {"200", "250", "10", "150"},
                  standard,
                  "12.0.2000.8",
                  true,
                  "估计还需要约 1.2 MB",
                  "最多只有约 800 KB 可用（现有空余 400 KB，还能增长 400 KB）"},
        DataCase {"GrowthWithoutTheRightToSeeTheDisk",
                  {"100", "-1", "128", "100"},
                  standard,
                  "12.0.2000.8",
                  false,
                  "无法确认目标数据库 BS 的数据文件能否容纳导入的行",
                  "没有 VIEW SERVER STATE 权限"},
        DataCase {"Express2008AtItsCap",
                  {"524250", "-1", "128", "524200"},
                  express,
                  "10.0.5500.0",
                  true,
                  "2008 R2 之前的 Express 版每个数据库的数据最多 4 GB",
                  "调大数据文件的设置也无济于事"},
        DataCase {"Express2008R2BelowItsCap",
                  {"524250", "-1", "128", "524200"},
                  express,
                  "10.50.6000.34",
                  true,
                  "",
                  ""},
        DataCase {"Express2016AtItsCap",
                  {"1310700", "-1", "128", "1310650"},
                  express,
                  "13.0.5026.0",
                  true,
                  "Express 版每个数据库的数据最多 10 GB",
                  "已用 10239.5 MB"},
        DataCase {"EditionUnreadOnALargeDatabase",
                  {"600000", "-1", "128", "600000"},
                  std::nullopt,
                  "12.0.2000.8",
                  true,
                  "未检查目标数据库 BS 是否受 Express 版",
                  "SERVERPROPERTY('EngineEdition')"},
        DataCase {"EditionUnreadOnASmallDatabase",
                  {"1000", "-1", "128", "100"},
                  std::nullopt,
                  "12.0.2000.8",
                  true,
                  "",
                  ""}),
    [](const auto &info) { return std::string(info.param.name); });

// What the real engine in ../shared/realengine answers: no rows in sys.database_files, and no
// sys.allocation_units: each costs the data rule, named, never a pass.
TEST_F(TwoCopies, DataFilesTheServerDoesNotDescribeAreNamedAsNotChecked)
{
    // The data-file query answers with no rows, which yields a not-checked finding rather than a
    // pass.
    targetLink.answer = Answers {{{QStringLiteral("WHERE type = 0"), QList<QStringList> {}}}};
    QList<Finding> findings
        = dataRoomFindings(source, targetLink, plan, {ServerStateRight::Answer::Held, {}});
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.front().text,
              QStringLiteral("未检查目标数据库 BS 的数据文件能否容纳导入的行：服务器没有回答 "
                             "sys.database_files 的查询（服务器回答：没有数据文件的行）。"));

    // Now the target describes its file, but the source cannot size its tables because
    // sys.allocation_units fails.
    targetLink.answer = Answers {
        {{QStringLiteral("WHERE type = 0"), QList<QStringList> {{"1", "100", "-1", "128", "100"}}},
         {QStringLiteral("EngineEdition"), standard}}};
    source.answer = Answers {{{QStringLiteral("sys.allocation_units"), std::nullopt}}};
    findings = dataRoomFindings(source, targetLink, plan, {ServerStateRight::Answer::Held, {}});
    ASSERT_EQ(findings.size(), 1);
    EXPECT_TRUE(findings.front().text.startsWith(
        QStringLiteral("未检查目标数据库 BS 的数据文件能否容纳导入的行")))
        << findings.front().text.toStdString();
    EXPECT_TRUE(findings.front().text.contains(
        QStringLiteral("Invalid object name 'sys.allocation_units'")))
        << findings.front().text.toStdString();
}

// The source's data files bound its tables: where the target has room for all of them, no table
// is measured.
TEST_F(TwoCopies, TablesAreNotMeasuredWhereTheSourcesDataFilesFit)
{
    source.answer = Answers {{{QStringLiteral("WHERE type = 0"), QList<QStringList> {{"300"}}},
                              {QStringLiteral("sys.allocation_units"), bothTables}}};
    // The target's data file has 1000 pages, a maximum of 1000 and 100 used, leaving 900 free.
    // That is at least the source's 300 data pages, so no table needs measuring.
    targetLink.answer = Answers {
        {{QStringLiteral("WHERE type = 0"), QList<QStringList> {{"1", "1000", "1000", "0", "100"}}},
         {QStringLiteral("EngineEdition"), standard}}};
    EXPECT_TRUE(
        dataRoomFindings(source, targetLink, plan, {ServerStateRight::Answer::Held, {}}).isEmpty());
    EXPECT_TRUE(source.queries.filter(QStringLiteral("sys.allocation_units")).isEmpty())
        << source.queries.join(u'\n').toStdString();
}

TEST_F(SiteFindings, AMissingTableViewNamesTheLogRuleNotChecked)
{
    targetLink.answer = Answers {{{QStringLiteral("sys.allocation_units"), std::nullopt}}};
    const QString text = logText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("未检查目标数据库 BS 的日志能否容纳这次导入")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invalid object name 'sys.allocation_units'")))
        << text.toStdString();
}

// A server without the sessions view: that rule is named as not checked, and the log and the
// data files are still checked (here they have room, so nothing more is said).
TEST_F(SiteFindings, AMissingSessionsViewCostsThatRuleOnly)
{
    // Only the sessions view fails. The log's 4900 free pages exceed the 1200 needed, so the log
    // rule finds nothing.
    targetLink.answer
        = Answers {{{QStringLiteral("sys.dm_exec_sessions"), std::nullopt},
                    {QStringLiteral("ProductVersion"), {{{"12.0.2000.0"}}}},
                    {QStringLiteral("VIEW SERVER STATE"), {{{"1"}}}},
                    {QStringLiteral("sys.allocation_units"), {{{"0", "200"}}}},
                    {QStringLiteral("sys.database_files"), {{{"2", "5000", "5000", "0", "100"}}}}}};
    // Runs every site rule together, so the one finding shows the missing view cost only its own
    // rule.
    const QList<Finding> findings = siteFindings(source, targetLink, plan);
    ASSERT_EQ(findings.size(), 1) << findingLines(findings).toStdString();
    EXPECT_EQ(findings.front().severity, Severity::Warning);
    EXPECT_TRUE(
        findings.front().text.startsWith(QStringLiteral("未检查是否有其他程序连接着 CS 和 BS")))
        << findings.front().text.toStdString();
    EXPECT_TRUE(findings.front().text.contains(QStringLiteral("sys.dm_exec_sessions")));
    // Each file query went out once, so the failure did not stop the later rules.
    EXPECT_EQ(targetLink.queries.filter(QStringLiteral("WHERE type = 1")).size(), 1)
        << "the log was read";
    EXPECT_EQ(targetLink.queries.filter(QStringLiteral("WHERE type = 0")).size(), 1)
        << "the data files were read";
}

} // namespace
} // namespace qkq
