// The check before the first delete and the preview of the batches, against tdslite loaded with
// the fixture databases: what the check finds, that it changes nothing on either database, and
// that the preview shows exactly the batches a run then sends.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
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

// What the run reads between its batches: the rows a table holds before and after its copy, and
// whether its transaction is still the one it opened.
bool readsWhatTheRunWatches(const QString &batch)
{
    return batch.startsWith(QStringLiteral("select count(*) from "), Qt::CaseInsensitive)
        || batch.contains(QStringLiteral("CURRENT_TRANSACTION_ID"), Qt::CaseInsensitive)
        || batch.contains(QStringLiteral("dm_tran_current_transaction"), Qt::CaseInsensitive)
        || batch.contains(QStringLiteral("@@TRANCOUNT"), Qt::CaseInsensitive);
}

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

    // Table and column names as a case-insensitive collation compares them: a server may report
    // them in another case than they were created in.
    static std::string lowered(const QString &name) { return name.toLower().toStdString(); }

    std::vector<std::string> describe(const QList<Finding> &findings)
    {
        std::vector<std::string> described;
        for (const Finding &x : findings)
            described.push_back((x.severity == Severity::Error ? "error " : "warning ")
                                + x.database.toStdString() + " " + lowered(x.table) + " "
                                + lowered(x.column));
        return described;
    }

    std::vector<std::string> describe(const std::vector<Expected> &expected)
    {
        std::vector<std::string> described;
        for (const Expected &x : expected)
            described.push_back(std::string(x.severity == Severity::Error ? "error " : "warning ")
                                + (x.source ? f.sourceName : f.targetName) + " "
                                + lowered(QString::fromUtf8(x.table)) + " "
                                + lowered(QString::fromUtf8(x.column)));
        return described;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
    std::vector<Rows> sourceBefore;
    std::vector<Rows> targetBefore;
};

// The fixture databases as they ship: the personnel category widens the target's two narrower
// nvarchar name columns to nvarchar(100), as wide as the source's, so nothing is reported.
TEST_F(Preflight, FixtureDatabasesHaveNoFindingAndTheRunAsksOnce)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    const JobResult result = f.check();
    ASSERT_FALSE(connectFailed(result));
    EXPECT_TRUE(result.findings.isEmpty()) << findingLines(result.findings).toStdString();
    EXPECT_EQ(f.runAll(), RunOutcome::Finished);
    EXPECT_EQ(f.op.confirmations.size(), 1) << "one question: the direction and the numbers";

    EXPECT_EQ(f.run({CategoryId::Cards, CategoryId::InLot}), RunOutcome::Finished);
    EXPECT_EQ(f.op.confirmations.size(), 1);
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

    // The remarks the source holds do not fit nvarchar(2): the data makes the narrower type an
    // error. The widened name columns are as wide as the source's: no finding.
    const std::vector<Expected> expected = {
        {Severity::Error, true, "Pub_HR_Duty", "Remark"},
        {Severity::Error, false, "Pub_ExamineCompany", ""},
        {Severity::Error, false, "Pub_ExamineCompany", "ShortName"},
        {Severity::Error, false, "Park_CarInfo", ""},
        {Severity::Error, false, "Park_MonthTariff", "Remark"},
        {Severity::Error, false, "Park_AreaParams", "Remark"},
    };
    const JobResult result = f.check();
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

// The two names typed the wrong way round: the target, read as the source, lacks tables and
// columns the copies read, and the source, read as the target, keeps identities of its own. One error says the names may be the wrong way round and what each
// database holds, the findings as typed follow it, nothing tells the operator to exchange the names
// (a run the other way would empty the source), and nothing is touched.
TEST_F(Preflight, NamesTypedTheWrongWayRoundAreSaidSoAndNothingChanges)
{
    rememberDatabases();
    std::swap(f.op.fields[Field::CsDbName], f.op.fields[Field::BsDbName]);

    const JobResult result = f.check();
    ASSERT_FALSE(connectFailed(result));
    ASSERT_GT(result.findings.size(), 1) << findingLines(result.findings).toStdString();
    const Finding &finding = result.findings.front();
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_TRUE(finding.text.startsWith(QStringLiteral("CS和BS数据库名称可能填反了")))
        << finding.text.toStdString();
    for (const std::string &name : {f.sourceName, f.targetName})
        EXPECT_TRUE(finding.text.contains(QString::fromStdString(name))) << name;
    EXPECT_TRUE(finding.text.contains(QStringLiteral("有数据"))) << finding.text.toStdString();
    for (const Finding &each : result.findings) {
        EXPECT_FALSE(each.text.contains(QStringLiteral("交换"))) << each.text.toStdString();
        EXPECT_EQ(each.severity, Severity::Error) << each.text.toStdString();
    }
    for (const Finding &asTyped : result.findings.mid(1))
        EXPECT_NE(asTyped.kind, FindingKind::Other) << asTyped.text.toStdString();

    EXPECT_EQ(f.runAll(), RunOutcome::Refused);
    ASSERT_EQ(f.op.messages.size(), 1);
    EXPECT_TRUE(f.op.messages.front().contains(finding.text));
    EXPECT_FALSE(f.op.messages.front().contains(QStringLiteral("交换")));
    EXPECT_TRUE(f.op.confirmations.isEmpty());
    expectNothingChanged();
}

// A newer target has every column of the source and more: run the other way, the copy of the
// monthly fee types reads and writes tables of the same name and passes. An error that is not a
// missing table or column (here a NOT NULL column no copy fills) is reported as it is, never as
// names typed the wrong way round, whose "fix" would empty the source.
TEST_F(Preflight, AnErrorOtherThanAMissingObjectIsNeverTakenForSwappedNames)
{
    f.target.execute("ALTER TABLE Park_MonthTariff ADD ChannelCode int NOT NULL");
    rememberDatabases();
    f.op.ticked = {CategoryId::MonthlyFees};

    const JobResult result = f.check();
    ASSERT_FALSE(connectFailed(result));
    EXPECT_THAT(describe(result.findings),
                UnorderedElementsAreArray(describe(std::vector<Expected> {
                    {Severity::Error, false, "Park_MonthTariff", "ChannelCode"}})))
        << findingLines(result.findings).toStdString();

    EXPECT_EQ(f.run({CategoryId::MonthlyFees}), RunOutcome::Refused);
    ASSERT_EQ(f.op.messages.size(), 1);
    EXPECT_TRUE(f.op.messages.front().contains(QStringLiteral("ChannelCode")));
    EXPECT_FALSE(f.op.messages.front().contains(QStringLiteral("填反")));
    EXPECT_TRUE(f.op.confirmations.isEmpty());
    expectNothingChanged();
}

TEST_F(Preflight, ADeclinedQuestionChangesNothing)
{
    rememberDatabases();
    f.op.accept = false;
    EXPECT_EQ(f.runAll(), RunOutcome::Declined);
    ASSERT_EQ(f.op.confirmations.size(), 1);
    EXPECT_TRUE(f.op.confirmations.front().startsWith(QStringLiteral("警告|数据将从 ")))
        << f.op.confirmations.front().toStdString();
    expectNothingChanged();
}

// The source's Park_InData with and without HasSend: the probe picks the column list.
class PreviewOfTheRun : public Preflight, public testing::WithParamInterface<bool>
{
};

TEST_P(PreviewOfTheRun, ShowsExactlyTheBatchesTheRunSends)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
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
    QStringList probes; // sent while the run checks, before its question
    for (const PlannedBatch &batch : preview.plan.batches) {
        previewed << batch.statements;
        if (batch.kind == PlannedKind::Probe)
            probes << batch.statements;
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

    // The comparison after each copy only reads, and is not part of the plan.
    f.op.verify = false;
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    SKIP_UNLESS_TDSLITE(f.server, "the batches the server received");
    // What the server received once the check's queries were answered (the last of them counts
    // rows with COUNT_BIG), less the transactions (each batch's and the run's own) and the read
    // of the identity values before the run's transaction.
    const QStringList received = f.server.receivedBatches();
    qsizetype lastCheckQuery = received.size() - 1;
    while (lastCheckQuery >= 0
           && !received.at(lastCheckQuery).contains(QStringLiteral("from sys.tables"))
           && !received.at(lastCheckQuery).contains(QStringLiteral("count_big")))
        --lastCheckQuery;
    ASSERT_GE(lastCheckQuery, 0);
    QStringList sentByTheRun;
    for (const QString &batch : received.mid(lastCheckQuery + 1))
        if (!QStringList {QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("COMMIT TRANSACTION"),
                          QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION"),
                          QStringLiteral("SET XACT_ABORT OFF")}
                 .contains(batch)
            && !batch.contains(QStringLiteral("FROM sys.identity_columns"))
            && !readsWhatTheRunWatches(batch))
            sentByTheRun << batch;
    for (const QString &probe : probes) {
        EXPECT_TRUE(received.mid(0, lastCheckQuery).contains(probe)) << probe.toStdString();
        previewed.removeOne(probe);
    }
    // The counts around each copy are compared apart: the run also counts a table before its copy.
    previewed.removeIf(readsWhatTheRunWatches);
    EXPECT_EQ(sentByTheRun, previewed);
}

INSTANTIATE_TEST_SUITE_P(Categories, PreviewOfTheRun, testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "WithHasSend" : "WithoutHasSend");
});

} // namespace
} // namespace qkq::testing_categories
