// A trigger on a target table, against tdslite loaded with the fixture databases: the check warns
// naming the trigger and its table; the run asks with the warning, and once accepted the trigger
// writes its audit rows while the log still counts the copied rows right; declined, nothing
// changes; a disabled trigger is no warning. The headless program's --check prints the warning.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

const QString kTrigger = QStringLiteral("trg_AreaParams_Audit");

// How a site's audit trigger may be written: one that keeps the counts of its own statements
// from the client, and one that does not, so the client hears of them before the copy's count.
struct AuditTrigger
{
    const char *name;
    const char *body;
    // Its statements' counts reach the client ahead of the copy's own. The FreeTDS driver then
    // answers SQLRowCount with the last of them, as it would from a real server.
    bool talkative;
};

void PrintTo(const AuditTrigger &c, std::ostream *out)
{
    *out << c.name;
}

const AuditTrigger kAuditTriggers[] = {
    {"Quiet",
     "SET NOCOUNT ON; "
     "INSERT INTO AreaAudit(AreaID, Remark) SELECT AreaID, Remark FROM inserted",
     false},
    // Its statements count 1 and 2 rows, the copy 3.
    {"Talkative",
     "INSERT INTO AreaAudit(AreaID, Remark) SELECT AreaID, Remark FROM inserted "
     "WHERE AreaID = (SELECT MIN(AreaID) FROM inserted); "
     "INSERT INTO AreaAudit(AreaID, Remark) SELECT AreaID, Remark FROM inserted "
     "WHERE AreaID > (SELECT MIN(AreaID) FROM inserted)",
     true},
};

class TriggerOnATarget : public testing::TestWithParam<AuditTrigger>
{
protected:
    void SetUp() override
    {
        f.target.execute("CREATE TABLE AreaAudit(AreaID int NOT NULL, Remark nvarchar(200) NULL)");
        f.target.execute("CREATE TRIGGER " + kTrigger.toStdString()
                         + " ON dbo.Park_AreaParams AFTER INSERT AS " + GetParam().body);
    }

    JobResult check()
    {
        f.op.ticked = {CategoryId::Areas};
        return f.check();
    }

    std::vector<Rows> targetNow()
    {
        return {f.target.query("SELECT * FROM Park_AreaParams ORDER BY AreaID"),
                f.target.query("SELECT * FROM AreaAudit ORDER BY AreaID")};
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

TEST_P(TriggerOnATarget, IsAWarningNamingItAndItsTable)
{
    const JobResult result = check();
    ASSERT_EQ(result.findings.size(), 1) << findingLines(result.findings).toStdString();
    const Finding &warning = result.findings.front();
    EXPECT_EQ(warning.severity, Severity::Warning);
    EXPECT_EQ(warning.database, QString::fromStdString(f.targetName));
    EXPECT_TRUE(sameName(warning.table, QStringLiteral("Park_AreaParams")));
    EXPECT_TRUE(warning.text.contains(kTrigger)) << warning.text.toStdString();
    EXPECT_TRUE(warning.text.contains(QStringLiteral("Park_AreaParams")));
    EXPECT_EQ(result.outcome, RunOutcome::Finished) << "a warning does not refuse";
    ASSERT_EQ(f.op.reports.size(), 1);
    EXPECT_TRUE(f.op.reports.front().contains(findingLines(result.findings)))
        << f.op.reports.front().toStdString();
}

TEST_P(TriggerOnATarget, AcceptedTheRunGoesOnAndTheTriggerWritesItsRows)
{
    ASSERT_EQ(f.run({CategoryId::Areas}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    ASSERT_EQ(f.op.confirmations.size(), 1);
    EXPECT_TRUE(f.op.confirmations.front().contains(QStringLiteral("导入前检查发现以下警告")));
    EXPECT_TRUE(f.op.confirmations.front().contains(kTrigger));

    const Rows copied
        = f.target.query("SELECT AreaID, Remark FROM Park_AreaParams ORDER BY AreaID");
    EXPECT_EQ(copied.size(), 3u);
    EXPECT_EQ(f.target.query("SELECT AreaID, Remark FROM AreaAudit ORDER BY AreaID"), copied);

    // The log's count is the copy's own; where the driver reported a trigger's count instead,
    // the count of the table after the copy says so.
    const QString log = f.op.log.join(u'\n');
    const QRegularExpressionMatch copyLine
        = QRegularExpression(QStringLiteral("Park_AreaParams：删除 0 行，导入 (\\d+) 行，"))
              .match(log);
    ASSERT_TRUE(copyLine.hasMatch()) << log.toStdString();
    const long long reported = copyLine.captured(1).toLongLong();
    const QString mismatch
        = QStringLiteral("警告：Park_AreaParams 导入后共 3 行，与导入的 %1 行不符").arg(reported);
    if (!GetParam().talkative) {
        EXPECT_EQ(reported, 3) << log.toStdString();
    }
    if (reported == 3) {
        EXPECT_FALSE(log.contains(QStringLiteral("不符"))) << log.toStdString();
    } else {
        EXPECT_TRUE(log.contains(mismatch)) << log.toStdString();
    }
}

TEST_P(TriggerOnATarget, DeclinedNothingChanges)
{
    f.target.execute("INSERT INTO AreaAudit VALUES (99, N'earlier')");
    const std::vector<Rows> before = targetNow();
    f.op.accept = false;
    EXPECT_EQ(f.run({CategoryId::Areas}), RunOutcome::Declined);
    EXPECT_EQ(targetNow(), before);
}

TEST_P(TriggerOnATarget, DisabledIsNoWarningAndDoesNotFire)
{
    f.target.execute("DISABLE TRIGGER " + kTrigger.toStdString() + " ON Park_AreaParams");
    const JobResult result = check();
    EXPECT_TRUE(result.findings.isEmpty()) << findingLines(result.findings).toStdString();

    ASSERT_EQ(f.run({CategoryId::Areas}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.target.count("Park_AreaParams"), 3);
    EXPECT_EQ(f.target.count("AreaAudit"), 0);
}

INSTANTIATE_TEST_SUITE_P(TriggerCheck, TriggerOnATarget, testing::ValuesIn(kAuditTriggers),
                         [](const auto &info) { return std::string(info.param.name); });

class TriggerCheckOfTheProgram : public TriggerOnATarget
{
};

TEST_P(TriggerCheckOfTheProgram, PrintsTheWarningAndChangesNothing)
{
    const std::vector<Rows> before = targetNow();
    QProcess program;
    f.startHeadless(program, QStringLiteral(QKQ_PROGRAM), QStringLiteral("areas"), {"--check"});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("检查只发现警告"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("警告 [区域信息] ")));
    EXPECT_TRUE(output.contains(kTrigger)) << output.toStdString();
    EXPECT_EQ(targetNow(), before);
}

INSTANTIATE_TEST_SUITE_P(TriggerCheck, TriggerCheckOfTheProgram, testing::Values(kAuditTriggers[0]),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::testing_categories
