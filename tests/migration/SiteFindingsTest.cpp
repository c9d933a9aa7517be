// The check's look around the two databases on servers whose answers the test states: the advice
// the recovery model chooses, the room a log may grow into, and the rule named as not checked
// where a view is missing.

#include "migration/check/SiteFindings.h"
#include "CheckLink.h"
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
    QList<QPair<QString, std::optional<QList<QStringList>>>> byFragment;

    QList<QStringList> operator()(const QString &query) const
    {
        for (const auto &[fragment, rows] : byFragment)
            if (query.contains(fragment)) {
                if (!rows)
                    throw db::Error(QStringLiteral("42S02"), 208,
                                    QStringLiteral("Invalid object name '%1'.").arg(fragment));
                return *rows;
            }
        return {};
    }
};

class SiteFindings : public testing::Test
{
protected:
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
        source.answer = Answers {{{QStringLiteral("sys.allocation_units"), {{{"200"}}}}}};
    }

    // The target: its tables' pages, one log file as sys.database_files gives it (size, max_size,
    // growth, pages used), the disk's free bytes and the recovery model.
    void target(const QStringList &logFile, std::optional<QList<QStringList>> disk,
                std::optional<QList<QStringList>> recovery = QList<QStringList> {{"SIMPLE"}})
    {
        targetLink.answer = Answers {{{QStringLiteral("sys.allocation_units"), {{{"200"}}}},
                                      {QStringLiteral("sys.database_files"),
                                       QList<QStringList> {QStringList {"2"} + logFile}},
                                      {QStringLiteral("sys.dm_os_volume_stats"), disk},
                                      {QStringLiteral("recovery_model_desc"), recovery}}};
    }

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
    target({"1000", "1000", "0", "400"}, QList<QStringList> {}, GetParam().answer);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("估计需要约 9.4 MB 日志"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("最多只有约 4.7 MB 可用"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().advice))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Check, RecoveryAdvice,
    testing::Values(
        RecoveryCase {"Simple", QList<QStringList> {{"SIMPLE"}}, "勾选“每表单独提交”"},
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
    target(c.logFile, c.disk);
    const QString text = logText(
        {c.heldRight ? ServerStateRight::Answer::Held : ServerStateRight::Answer::NotHeld, {}});
    if (!*c.expected) {
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        return;
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << text.toStdString();
}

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

TEST_P(DataFilesBound, TheTablesAreMeasuredOnlyWhereTheLogMayNotHoldThem)
{
    const DataFileCase &c = GetParam();
    source.answer = Answers {{{QStringLiteral("WHERE type = 0"), c.sourceDataPages},
                              {QStringLiteral("sys.allocation_units"), {{{"200"}}}}}};
    targetLink.answer = Answers {
        {{QStringLiteral("WHERE type = 0"), c.targetDataPages},
         {QStringLiteral("sys.allocation_units"), {{{"200"}}}},
         {QStringLiteral("sys.database_files"), QList<QStringList> {QStringList {"2"} + c.logFile}},
         {QStringLiteral("recovery_model_desc"), QList<QStringList> {{"FULL"}}}}};
    const QString text = logText();
    const auto measured = [](const AnsweringLink &link) {
        return !link.queries.filter(QStringLiteral("sys.allocation_units")).isEmpty();
    };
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

TEST_F(SiteFindings, AMissingTableViewNamesTheLogRuleNotChecked)
{
    targetLink.answer = Answers {{{QStringLiteral("sys.allocation_units"), std::nullopt}}};
    const QString text = logText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("未检查目标数据库 BS 的日志能否容纳这次导入")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invalid object name 'sys.allocation_units'")))
        << text.toStdString();
}

// A server without the sessions view: that rule is named as not checked, and the log is still
// checked (here it has room, so nothing more is said).
TEST_F(SiteFindings, AMissingSessionsViewCostsThatRuleOnly)
{
    targetLink.answer
        = Answers {{{QStringLiteral("sys.dm_exec_sessions"), std::nullopt},
                    {QStringLiteral("ProductVersion"), {{{"12.0.2000.0"}}}},
                    {QStringLiteral("VIEW SERVER STATE"), {{{"1"}}}},
                    {QStringLiteral("sys.allocation_units"), {{{"200"}}}},
                    {QStringLiteral("sys.database_files"), {{{"2", "5000", "5000", "0", "100"}}}}}};
    const QList<Finding> findings = siteFindings(source, targetLink, plan);
    ASSERT_EQ(findings.size(), 1) << findingLines(findings).toStdString();
    EXPECT_EQ(findings.front().severity, Severity::Warning);
    EXPECT_TRUE(
        findings.front().text.startsWith(QStringLiteral("未检查是否有其他程序连接着 CS 和 BS")))
        << findings.front().text.toStdString();
    EXPECT_TRUE(findings.front().text.contains(QStringLiteral("sys.dm_exec_sessions")));
    EXPECT_TRUE(targetLink.queries.filter(QStringLiteral("FILEPROPERTY")).size() == 1)
        << "the log was read";
}

} // namespace
} // namespace qkq
