// The review as text: what the command line prints and the run record keeps for the confirmation
// before a run and for the check's report.

#include "migration/check/Review.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

Finding finding(Severity severity, const QString &category, const QString &text)
{
    Finding f;
    f.severity = severity;
    f.category = category;
    f.text = text;
    return f;
}

const QList<TableRowCount> counts {{QStringLiteral("Pub_Hr_Dept"), 3, 12},
                                   {QStringLiteral("Pub_Card"), 1500000, 1600000, true, true},
                                   {QStringLiteral("Pub_Park_Inlot"), std::nullopt, 5}};

const QString countLines = QStringLiteral(
    "Pub_Hr_Dept：现有 3 行（将被删除），将导入 12 行\n"
    "Pub_Card：现有 约 1500000 行（将被删除），将导入 约 1600000 行\n"
    "Pub_Park_Inlot：现有 ? 行（将被删除），将导入 5 行\n"
    "合计（不含无法统计的表）：现有 约 1500003 行（将被删除），将导入 约 1600017 行");

TEST(ReviewText, ConfirmationReadsDirectionTablesNotesThenWarnings)
{
    Review question;
    question.lead = QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确");
    question.counts = counts;
    question.notes
        = {QStringLiteral("导入前先备份 新库。"), QStringLiteral("整个导入是一个事务。")};
    question.findings = {finding(Severity::Warning, QStringLiteral("卡片资料"),
                                 QStringLiteral("Pub_Card.CardNo 可能被截断")),
                         finding(Severity::Warning, {}, QStringLiteral("目标数据库有触发器"))};
    question.findingsHeading = QStringLiteral("导入前检查发现以下警告：");
    EXPECT_EQ(reviewText(question),
              QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确\n\n") + countLines
                  + QStringLiteral("\n\n导入前先备份 新库。\n\n整个导入是一个事务。\n\n"
                                   "导入前检查发现以下警告：\n"
                                   "警告 [卡片资料] Pub_Card.CardNo 可能被截断\n"
                                   "警告 目标数据库有触发器"));
}

TEST(ReviewText, ConfirmationOfNothingToCopyIsItsDirectionAlone)
{
    Review question;
    question.lead = QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确");
    question.findingsHeading = QStringLiteral("导入前检查发现以下警告：");
    EXPECT_EQ(reviewText(question), QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确"));
}

TEST(ReviewText, CheckPutsFindingsUnderTheVerdictErrorsFirstThenTheTable)
{
    Review report;
    report.lead = QStringLiteral("检查发现错误：导入现在不能开始。");
    report.findingsPlace = Review::FindingsPlace::UnderLead;
    report.findings = {finding(Severity::Warning, {}, QStringLiteral("目标数据库有触发器")),
                       finding(Severity::Error, QStringLiteral("人事资料"),
                               QStringLiteral("目标表 Pub_Hr_Dept 不存在"))};
    report.counts = counts;
    EXPECT_EQ(reviewText(report),
              QStringLiteral("检查发现错误：导入现在不能开始。\n"
                             "错误 [人事资料] 目标表 Pub_Hr_Dept 不存在\n"
                             "警告 目标数据库有触发器\n\n")
                  + countLines);
}

TEST(ReviewText, TotalsAreExactWhenEveryTableWasCounted)
{
    const RowCountTotals totals
        = rowCountTotals({{QStringLiteral("A"), 1, 2}, {QStringLiteral("B"), 30, 40}});
    EXPECT_EQ(totals.now, 31);
    EXPECT_EQ(totals.coming, 42);
    EXPECT_FALSE(totals.leavesOutUncounted);
    EXPECT_FALSE(totals.nowApproximate || totals.comingApproximate);
}

} // namespace
} // namespace qkq
