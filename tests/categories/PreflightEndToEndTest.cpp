// The check before the first delete and the preview of the batches, against tdslite loaded with
// the fixture databases: what the check finds, that it changes nothing on either database, and
// that the preview shows exactly the batches a run then sends.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

bool connectFailed(const JobResult &result)
{
    return result.outcome == RunOutcome::SourceConnectFailed
        || result.outcome == RunOutcome::TargetConnectFailed;
}

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;
using ::testing::UnorderedElementsAreArray;

const std::vector<CategoryId> allCategories
    = {CategoryId::Personnel, CategoryId::Cards, CategoryId::MonthlyFees,
       CategoryId::TempFees,  CategoryId::Areas, CategoryId::InLot};

// Every table of a database with its columns' types and all of its rows, read with the test's
// own queries.
std::vector<Rows> wholeDatabase(SqlSession &session)
{
    std::vector<Rows> contents
        = {session.query("SELECT t.name, c.name, c.system_type_id, c.max_length, c.is_nullable "
                         "FROM sys.tables t JOIN sys.columns c ON c.object_id = t.object_id "
                         "ORDER BY t.name, c.column_id")};
    for (const Row &table : session.query("SELECT name FROM sys.tables ORDER BY name"))
        contents.push_back(session.query("SELECT * FROM [" + table.front() + "]"));
    return contents;
}

struct Expected
{
    Severity severity;
    bool source;
    const char *table;
    const char *column;
};

class Preflight : public testing::Test
{
protected:
    Preflight() { f.op.ticked = QSet<CategoryId>(allCategories.begin(), allCategories.end()); }

    void rememberDatabases()
    {
        sourceBefore = wholeDatabase(f.source);
        targetBefore = wholeDatabase(f.target);
    }

    void expectNothingChanged()
    {
        EXPECT_EQ(wholeDatabase(f.source), sourceBefore);
        EXPECT_EQ(wholeDatabase(f.target), targetBefore);
    }

    std::vector<std::string> describe(const QList<Finding> &findings)
    {
        std::vector<std::string> described;
        for (const Finding &x : findings)
            described.push_back((x.severity == Severity::Error ? "error " : "warning ")
                                + x.database.toStdString() + " " + x.table.toStdString() + " "
                                + x.column.toStdString());
        return described;
    }

    std::vector<std::string> describe(const std::vector<Expected> &expected)
    {
        std::vector<std::string> described;
        for (const Expected &x : expected)
            described.push_back(
                std::string(x.severity == Severity::Error ? "error " : "warning ")
                + std::string(x.source ? defaultSourceDatabase : defaultTargetDatabase) + " "
                + x.table + " " + x.column);
        return described;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
    std::vector<Rows> sourceBefore;
    std::vector<Rows> targetBefore;
};

// The personnel category widens two name columns to varchar(100), which holds 50 Chinese
// characters: narrower than the source's nvarchar(100).
const std::vector<Expected> widenedNameColumns = {
    {Severity::Warning, false, "Pub_Hr_Dept", "DeptName"},
    {Severity::Warning, false, "Pub_HR_User", "FstName"},
};

TEST_F(Preflight, FixtureDatabasesOnlyWarnOfTheWidenedNameColumns)
{
    const JobResult result = checkOnly(f.op, *f.connections, standardCatalogue());
    ASSERT_FALSE(connectFailed(result));
    EXPECT_THAT(describe(result.findings), UnorderedElementsAreArray(describe(widenedNameColumns)))
        << findingLines(result.findings).toStdString();
    EXPECT_EQ(f.runAll(), RunOutcome::Finished);
    EXPECT_EQ(f.op.confirmations.size(), 2) << "the direction, then the warnings";

    EXPECT_EQ(f.run({CategoryId::Cards, CategoryId::InLot}), RunOutcome::Finished);
    EXPECT_EQ(f.op.confirmations.size(), 1) << "nothing to warn of: only the direction is asked";
}

TEST_F(Preflight, ListsEveryFindingAndTheRunChangesNothing)
{
    f.target.execute("DROP TABLE Park_CarInfo");
    f.target.execute("ALTER TABLE Park_MonthTariff DROP COLUMN Remark");
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark nvarchar(2) NULL");
    // No identity to insert into, and a NOT NULL column without a default the copy leaves out.
    f.target.execute("DROP TABLE Pub_ExamineCompany");
    f.target.execute("CREATE TABLE Pub_ExamineCompany(AutoID int NOT NULL PRIMARY KEY, "
                     "FullName nvarchar(100) NULL, ShortName nvarchar(50) NOT NULL, "
                     "Address nvarchar(200) NULL)");
    f.source.execute("ALTER TABLE Pub_HR_Duty DROP COLUMN Remark");
    rememberDatabases();

    std::vector<Expected> expected = widenedNameColumns;
    expected.insert(expected.end(),
                    {
                        {Severity::Error, true, "Pub_HR_Duty", "Remark"},
                        {Severity::Error, false, "Pub_ExamineCompany", ""},
                        {Severity::Error, false, "Pub_ExamineCompany", "ShortName"},
                        {Severity::Error, false, "Park_CarInfo", ""},
                        {Severity::Error, false, "Park_MonthTariff", "Remark"},
                        {Severity::Warning, false, "Park_AreaParams", "Remark"},
                    });
    const JobResult result = checkOnly(f.op, *f.connections, standardCatalogue());
    ASSERT_FALSE(connectFailed(result));
    EXPECT_THAT(describe(result.findings), UnorderedElementsAreArray(describe(expected)))
        << findingLines(result.findings).toStdString();
    expectNothingChanged();

    EXPECT_EQ(f.runAll(), RunOutcome::Refused);
    ASSERT_EQ(f.op.messages.size(), 1);
    for (const Finding &finding : result.findings)
        EXPECT_TRUE(f.op.messages.front().contains(finding.text)) << finding.text.toStdString();
    EXPECT_TRUE(f.op.statuses.isEmpty());
    EXPECT_TRUE(f.op.startEnabled) << "nothing was changed, so a corrected run may start";
    expectNothingChanged();
}

TEST_F(Preflight, WarningsAreAskedAndADeclinedRunChangesNothing)
{
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark nvarchar(2) NULL");
    rememberDatabases();

    f.op.acceptWarnings = false;
    EXPECT_EQ(f.runAll(), RunOutcome::Declined);
    ASSERT_EQ(f.op.confirmations.size(), 2);
    const QString warning = f.op.confirmations.at(1);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("警告|"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("Park_AreaParams"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("nvarchar(2)"))) << warning.toStdString();
    expectNothingChanged();

    // Accepted, the run goes on and meets the long value the warning was about.
    f.op.acceptWarnings = true;
    EXPECT_EQ(f.runAll(), RunOutcome::CopyFailed);
    ASSERT_EQ(f.op.messages.size(), 1);
    EXPECT_TRUE(f.op.messages.front().contains(QStringLiteral("truncated")));
}

// The source's Park_InData with and without HasSend: the probe picks the column list.
class PreviewOfTheRun : public Preflight, public testing::WithParamInterface<bool>
{
};

TEST_P(PreviewOfTheRun, ShowsExactlyTheBatchesTheRunSends)
{
    const bool hasSend = GetParam();
    if (hasSend)
        f.source.execute("ALTER TABLE Park_InData ADD HasSend bit NULL");
    ASSERT_EQ(f.source.count("sys.columns",
                             "name = 'HasSend' AND object_id = "
                             "object_id('Park_InData')"),
              hasSend ? 1 : 0);

    const JobResult preview = previewRun(f.op, *f.connections, standardCatalogue());
    ASSERT_FALSE(connectFailed(preview));
    ASSERT_TRUE(preview.failure.isEmpty()) << preview.failure.toStdString();
    EXPECT_EQ(preview.plan.probeFound, hasSend);
    EXPECT_TRUE(preview.report.contains(hasSend ? QStringLiteral("源库探查找到了列 HasSend")
                                                : QStringLiteral("源库探查没有找到列 HasSend")))
        << preview.report.toStdString();
    QStringList previewed;
    for (const PlannedBatch &batch : preview.plan.batches) {
        previewed << batch.statements;
        EXPECT_TRUE(preview.report.contains(batch.statements.join(QStringLiteral("\r\n"))));
        if (batch.kind == PlannedKind::Copy) {
            const QString count = QStringLiteral("select count(*) from ") + batch.spec->targetTable;
            previewed << count;
            EXPECT_TRUE(preview.report.contains(count));
        }
    }
    // The schema batch, the probe, twelve identity copies and three plain ones, each copy with
    // the count of its table after the commit.
    ASSERT_EQ(previewed.size(), 2 + 1 + 4 * 12 + 2 * 3 + 15);

    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    // What the server received once the check's catalogue queries were answered, less the
    // transaction around each batch.
    const QStringList received = f.server.receivedBatches();
    qsizetype lastCatalogueQuery = received.size() - 1;
    while (lastCatalogueQuery >= 0
           && !received.at(lastCatalogueQuery).contains(QStringLiteral("from sys.tables")))
        --lastCatalogueQuery;
    ASSERT_GE(lastCatalogueQuery, 0);
    QStringList sentByTheRun;
    for (const QString &batch : received.mid(lastCatalogueQuery + 1))
        if (batch != u"BEGIN TRANSACTION" && batch != u"COMMIT TRANSACTION")
            sentByTheRun << batch;
    EXPECT_EQ(sentByTheRun, previewed);
}

INSTANTIATE_TEST_SUITE_P(Categories, PreviewOfTheRun, testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "WithHasSend" : "WithoutHasSend");
});

} // namespace
} // namespace qkq::testing_categories
