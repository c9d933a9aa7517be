/*
 * Drives runMigration end to end against two FakeLink connections and a FakeOperator, then checks
 * what each side recorded. The fixture wires both links into one Connections object and keeps raw
 * pointers to them. Each test sets ticked categories, failures and hooks, then calls run(), which
 * loads the catalogue's description into both links before migrating. Assertions read the
 * operator's confirmations, statuses, messages, progress and log, and the target's batches and
 * transaction statements. Together they cover step order, skipping, connect failures, errors,
 * cancels at each stage, the two commit modes, row-count checks and source probes.
 */
#include "migration/Run.h"
#include "migration/link/Connections.h"
#include "tests/support/FakeLink.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::FakeLink;
using testing_support::FakeOperator;

// Source and target tables share one name, and each column gets an empty second member. Only the
// probe test passes columns; every other copy gets the single ID column, which
// RunsTickedStepsInOrder turns into "insert into A(ID) select ID from [CS源库].dbo.A".
CopySpec spec(CopyShape shape, const QString &table, QStringList columns = {QStringLiteral("ID")})
{
    CopySpec copy;
    copy.shape = shape;
    copy.targetTable = table;
    copy.sourceTable = table;
    for (const QString &column : columns)
        copy.columns << ColumnFeed {column, {}};
    return copy;
}

// A catalogue step copying one table with no second spec (the nullopt), carrying the status the
// operator is shown once that copy ends.
CopyStep copyStep(const QString &table, const QString &status)
{
    return {Copy {spec(CopyShape::Identity, table), std::nullopt}, status};
}

using Sent = std::pair<qsizetype, QString>;

// What the run sent to begin and end its transactions, without its reads of the transaction's
// number, which it makes after each copy.
QList<Sent> transactionStatements(const QList<Sent> &toTheEnd)
{
    // The first member of each pair matches the number of batches the target had run when the
    // statement went, as the expectations read: 1 after the schema batch, 4 after the last copy.
    // Dropping the two reads keeps those expectations independent of how often the run asks about
    // its transaction.
    QList<Sent> sent;
    for (const Sent &statement : toTheEnd)
        if (!statement.second.contains(QLatin1String("CURRENT_TRANSACTION_ID()"))
            && !statement.second.startsWith(QLatin1String("SELECT @@TRANCOUNT")))
            sent << statement;
    return sent;
}

// Two small categories: enough to see order, skipping and the end of a run after an error.
Catalogue twoCategories()
{
    // The schema batch and the copies of A and B all belong to Personnel. Ticking it alone
    // therefore sends three target batches, and ticking both categories sends four: schema, A, B,
    // C.
    return {
        {CategoryId::Personnel,
         QStringLiteral("personnel"),
         QStringLiteral("人事资料"),
         {{SchemaBatch {{QStringLiteral("alter table A alter column N nvarchar(50)")}}, {}},
          copyStep(QStringLiteral("A"), QStringLiteral("A导入完成...")),
          copyStep(QStringLiteral("B"), QStringLiteral("B导入完成..."))}},
        {CategoryId::Cards,
         QStringLiteral("cards"),
         QStringLiteral("卡片资料"),
         {copyStep(QStringLiteral("C"), QStringLiteral("C导入完成..."))}},
    };
}

class Run : public testing::Test
{
protected:
    // Pointers to both links are taken before ownership moves into Connections. Tests use them to
    // set failures and read records, and they stay valid while connections lives.
    Run()
    {
        auto source = std::make_unique<FakeLink>();
        auto target = std::make_unique<FakeLink>();
        cs = source.get();
        bs = target.get();
        connections = std::make_unique<Connections>(db::ClientSettings {}, std::move(source),
                                                    std::move(target));
        // The run reads these when it opens both sides and words its confirmation. The database
        // names reappear in the expected ODBC strings, the confirmation and the "[CS源库].dbo."
        // prefix of each insert.
        op.fields = {{Field::SqlAddress, QStringLiteral("127.0.0.1")},
                     {Field::UserNo, QStringLiteral("sa")},
                     {Field::Password, QStringLiteral("pw")},
                     {Field::CsDbName, QStringLiteral("CS源库")},
                     {Field::BsDbName, QStringLiteral("BS目标")}};
    }

    RunOutcome run(const Catalogue &catalogue)
    {
        // Both links answer with the description of the catalogue under test, so a test with its
        // own catalogue, such as the probe test, needs no further setup.
        cs->catalogueRows = bs->catalogueRows = testing_support::describeCatalogue(catalogue);
        return runMigration(op, *connections, catalogue);
    }

    QStringList targetTables() const
    {
        QStringList tables;
        for (const db::Batch &batch : bs->batches)
            tables << batch.statements.value(batch.statements.size() > 2 ? 1 : 0);
        return tables;
    }

    // Records what the run asked and told the operator; tests set its ticks, answer, commit mode
    // and hooks before calling run().
    FakeOperator op;
    FakeLink *cs = nullptr;
    FakeLink *bs = nullptr;
    std::unique_ptr<Connections> connections;
};

// With nothing ticked the run still asks its one question and toggles Start off then on, but no
// batch reaches the target and no step status is shown.
TEST_F(Run, NothingTickedFinishesWithoutTouchingTheTarget)
{
    EXPECT_EQ(run(twoCategories()), RunOutcome::Finished);
    EXPECT_EQ(op.confirmations,
              QStringList {QStringLiteral("警告|数据将从 CS源库 导入到 BS目标 ,请确定是否正确")});
    EXPECT_EQ(op.startEnabled, (QList<bool> {false, true}));
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入完成")});
    EXPECT_TRUE(bs->batches.isEmpty());
    EXPECT_TRUE(op.statuses.isEmpty());
}

TEST_F(Run, OpensBothConnectionsFromTheCurrentFields)
{
    op.ticked = {CategoryId::Personnel};
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    ASSERT_EQ(cs->opens.size(), 1);
    ASSERT_EQ(bs->opens.size(), 1);
    // What the driver is given: the same server, login and password on both sides, each side's
    // own database.
    for (const FakeLink *link : {cs, bs}) {
        const QString &odbc = link->opens[0].odbc;
        for (const QString &field : {QStringLiteral("SERVER={127.0.0.1};"),
                                     QStringLiteral("UID={sa};"), QStringLiteral("PWD={pw};")})
            EXPECT_TRUE(odbc.contains(field)) << odbc.toStdString();
    }
    EXPECT_TRUE(bs->opens[0].odbc.contains(QStringLiteral("DATABASE={BS目标};")));
    EXPECT_TRUE(cs->opens[0].odbc.contains(QStringLiteral("DATABASE={CS源库};")));
    // The two categories have no probe step, so the source is opened but never queried.
    EXPECT_TRUE(cs->queries.isEmpty());
}

TEST_F(Run, RunsTickedStepsInOrderAndReportsEach)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    EXPECT_EQ(run(twoCategories()), RunOutcome::Finished);
    // Ticked categories run in catalogue order, the schema batch first, then each copy named by
    // its delete.
    EXPECT_EQ(targetTables(),
              (QStringList {QStringLiteral("alter table A alter column N nvarchar(50)"),
                            QStringLiteral("delete from A"), QStringLiteral("delete from B"),
                            QStringLiteral("delete from C")}));
    // Only copy batches name a table for identity insertion; the schema batch leaves it empty.
    EXPECT_TRUE(bs->batches[0].identityTable.isEmpty());
    EXPECT_EQ(bs->batches[1].identityTable, QStringLiteral("A"));
    EXPECT_EQ(bs->batches[1].statements[2],
              QStringLiteral("insert into A(ID)\r\nselect ID\r\nfrom [CS源库].dbo.A"));
    EXPECT_EQ(op.statuses,
              (QStringList {QStringLiteral("A导入完成..."), QStringLiteral("B导入完成..."),
                            QStringLiteral("C导入完成...")}));
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入完成")});
}

TEST_F(Run, CancelRunsNothingAndKeepsStartEnabled)
{
    op.ticked = {CategoryId::Personnel};
    // Declining the confirmation means nothing is sent and Start is never disabled. Both
    // connections, already opened for the check, stay open.
    op.answer = false;
    EXPECT_EQ(run(twoCategories()), RunOutcome::Declined);
    EXPECT_TRUE(bs->batches.isEmpty());
    EXPECT_TRUE(op.startEnabled.isEmpty());
    EXPECT_TRUE(op.statuses.isEmpty());
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(cs->isOpen());
    EXPECT_TRUE(bs->isOpen());
}

TEST_F(Run, SourceConnectFailureShowsTheFixedMessageAndTheReasonAndLeavesTheTargetAlone)
{
    op.ticked = {CategoryId::Personnel};
    // The source opens first, so its failure ends the run before the target is opened or the
    // question asked.
    cs->failOpen = true;
    EXPECT_EQ(run(twoCategories()), RunOutcome::SourceConnectFailed);
    EXPECT_EQ(op.messages,
              QStringList {QStringLiteral("连接CS数据库失败\n"
                                          "[28000] (18456) Login failed for user 'sa'.")});
    EXPECT_TRUE(op.confirmations.isEmpty());
    EXPECT_EQ(bs->closes, 0);
    EXPECT_TRUE(bs->opens.isEmpty());
    EXPECT_TRUE(op.startEnabled.isEmpty());
}

TEST_F(Run, TargetConnectFailureKeepsTheSourceOpen)
{
    op.ticked = {CategoryId::Personnel};
    bs->failOpen = true;
    EXPECT_EQ(run(twoCategories()), RunOutcome::TargetConnectFailed);
    EXPECT_EQ(op.messages,
              QStringList {QStringLiteral("连接BS数据库失败\n"
                                          "[28000] (18456) Login failed for user 'sa'.")});
    // The source, opened before the target failed, is left open.
    EXPECT_TRUE(cs->isOpen());
    EXPECT_FALSE(bs->isOpen());
    EXPECT_TRUE(op.confirmations.isEmpty());
    EXPECT_TRUE(bs->batches.isEmpty());
}

TEST_F(Run, ErrorStopsTheRunShowsTheServerTextAndLeavesStartDisabled)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    bs->failBatch = 2; // the copy of B, after the schema batch and the copy of A
    EXPECT_EQ(run(twoCategories()), RunOutcome::CopyFailed);
    EXPECT_EQ(op.messages,
              QStringList {QStringLiteral("出错:Invalid object name 'Nope'.\n"
                                          "已全部回滚：BS数据库各表的数据与导入前相同。")});
    // Start is disabled once and, after an error, not enabled again. A finish or a cancel records
    // false then true.
    EXPECT_EQ(op.startEnabled, QList<bool> {false});
    EXPECT_EQ(op.statuses, QStringList {QStringLiteral("A导入完成...")});
    EXPECT_EQ(bs->batches.size(), 3); // C never reached
    ASSERT_GE(op.log.size(), 2);
    // The next-to-last log line is the rollback notice; the last is the summary ending with the
    // result.
    EXPECT_EQ(op.log[op.log.size() - 2], QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同"));
    EXPECT_TRUE(op.log.constLast().endsWith(QStringLiteral("结果：出错:Invalid object name 'Nope'.")));
}

// The schema batch commits on its own first; every copy then runs in the one transaction, which
// commits once, after the last copy.
TEST_F(Run, TheCopiesRunInOneTransactionThatCommitsAfterTheLast)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    ASSERT_EQ(bs->batches.size(), 4);
    EXPECT_EQ(bs->batches[0].transaction, db::BatchTransaction::Own);
    for (const db::Batch &copy : bs->batches.mid(1))
        EXPECT_EQ(copy.transaction, db::BatchTransaction::Open);
    // One BEGIN after the schema batch and one COMMIT after batch 4 show that the three copies
    // share a single transaction.
    EXPECT_EQ(transactionStatements(bs->toTheEnd),
              (QList<Sent> {{1, QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION")},
                            {4, QStringLiteral("COMMIT TRANSACTION")},
                            {4, QStringLiteral("SET XACT_ABORT OFF")}}));
    EXPECT_TRUE(op.log.contains(QStringLiteral("已提交：A 行数未知、B 行数未知、C 行数未知")))
        << op.log.join(u'\n').toStdString();
    EXPECT_TRUE(op.confirmations.value(0).contains(QStringLiteral("整个导入是一个事务")));
}

// A failure or a cancel anywhere rolls the whole run back, in the client too: a compile error
// leaves the transaction open on the server even under XACT_ABORT.
TEST_F(Run, AFailureOrACancelRollsTheWholeRunBack)
{
    // The same flow runs twice: a failing copy of C, then a cancel while that copy runs. Both must
    // end with the client-side rollback.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "failure");
        // Records and the cancel flag carry over from the first pass, so they are reset before the
        // second.
        bs->batches.clear();
        bs->toTheEnd.clear();
        connections->clearCancel();
        op.ticked = {CategoryId::Personnel, CategoryId::Cards};
        bs->failBatch = cancel ? std::nullopt : std::optional<int>(3); // the copy of C
        // The hook runs during each target batch. On the cancel pass it fires while the fourth
        // batch, the copy of C, is running.
        bs->duringBatch = [&] {
            if (cancel && bs->batches.size() == 4)
                connections->cancel();
        };
        EXPECT_EQ(run(twoCategories()), cancel ? RunOutcome::Cancelled : RunOutcome::CopyFailed);
        // The IF @@TRANCOUNT guard lets one rollback statement serve whether or not the server
        // already ended the transaction.
        EXPECT_EQ(transactionStatements(bs->toTheEnd),
                  (QList<Sent> {{1, QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION")},
                                {4, QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION")},
                                {4, QStringLiteral("SET XACT_ABORT OFF")}}));
        EXPECT_TRUE(op.messages.constLast().endsWith(
            QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同。")))
            << op.messages.constLast().toStdString();
    }
}

// A login that may not put identity values back is told so before it confirms; one the server
// cannot answer for is told that too, never passed.
TEST_F(Run, ALoginThatCannotReseedIsWarnedBeforeTheConfirmation)
{
    op.ticked = {CategoryId::Cards};
    // The target answers the reseed-right query with "0", which the expected warning shows the run
    // reads as the right not held. The run still finishes.
    bs->reseedRight = QStringLiteral("0");
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    ASSERT_EQ(op.confirmations.size(), 1);
    EXPECT_TRUE(op.confirmations[0].contains(QStringLiteral(
        "当前登录名在目标数据库 BS目标 中不属于 sysadmin、db_owner 或 db_ddladmin 角色，"
        "不能执行 DBCC CHECKIDENT")))
        << op.confirmations[0].toStdString();
}

// Each table committing on its own: a transaction per copy, committed once the copy is done, and
// a failure keeps the tables copied before it, which the operator is told by name.
TEST_F(Run, EachTableCommittingOnItsOwnKeepsTheTablesBeforeAFailure)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    op.commitEach = true;
    bs->failBatch = 3; // the copy of C
    EXPECT_EQ(run(twoCategories()), RunOutcome::CopyFailed);
    const QString begin = QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION");
    const QString commit = QStringLiteral("COMMIT TRANSACTION");
    const QString off = QStringLiteral("SET XACT_ABORT OFF");
    // Each copy has its own BEGIN, COMMIT and XACT_ABORT OFF. The failing copy of C gets its BEGIN
    // after batch 3 and a guarded rollback after batch 4, so A and B stay committed and the
    // message names them.
    EXPECT_EQ(transactionStatements(bs->toTheEnd),
              (QList<Sent> {{1, begin},
                            {2, commit},
                            {2, off},
                            {2, begin},
                            {3, commit},
                            {3, off},
                            {3, begin},
                            {4, QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION")},
                            {4, off}}));
    EXPECT_EQ(bs->batches[0].transaction, db::BatchTransaction::Own);
    EXPECT_EQ(op.messages,
              QStringList {QStringLiteral("出错:Invalid object name 'Nope'.\n"
                                          "每表单独提交：出错或取消时正在复制的表已回滚，此前导入"
                                          "的表已提交，保持导入后的内容：A、B")});
    EXPECT_TRUE(
        op.confirmations.value(0).contains(QStringLiteral("每表单独提交：每张表复制完即提交")));
}

TEST_F(Run, EditsAndTicksDuringTheRunChangeNothingThatRuns)
{
    op.ticked = {CategoryId::Personnel};
    // The hook runs as each copy starts. Changes to ticks and fields made then must not reach this
    // run, which planned and logged in with the values from before it.
    op.onCopyStarted = [this](const QString &) {
        op.ticked << CategoryId::Cards;
        op.fields[Field::CsDbName] = QStringLiteral("改名");
        op.fields[Field::BsDbName] = QStringLiteral("别的目标");
    };
    EXPECT_EQ(run(twoCategories()), RunOutcome::Finished);
    EXPECT_EQ(targetTables(),
              (QStringList {QStringLiteral("alter table A alter column N nvarchar(50)"),
                            QStringLiteral("delete from A"), QStringLiteral("delete from B")}));
    // Every insert still reads from the source database named when the run began.
    for (const db::Batch &batch : bs->batches.mid(1))
        EXPECT_TRUE(batch.statements[2].contains(QStringLiteral("from [CS源库].dbo.")))
            << batch.statements[2].toStdString();
    EXPECT_EQ(bs->opens.size(), 1);
}

// Unticking a later category while an earlier one runs still skips it; its steps leave the
// progress total.
TEST_F(Run, UntickingALaterCategorySkipsIt)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    op.onCopyStarted = [this](const QString &) { op.ticked.removeAll(CategoryId::Cards); };
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    // Pairs are (steps done, total). The total starts at 4: schema, A, B, C. After B the run
    // reaches the unticked Cards and lowers the total to 3 without advancing, giving {3, 3}.
    EXPECT_EQ(op.progress, (QList<std::pair<int, int>> {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {3, 3}}));
    EXPECT_EQ(op.copiesStarted, (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(bs->batches.size(), 3);
}

TEST_F(Run, LogsEachCopyWithTheDriversCountsAndASummary)
{
    op.ticked = {CategoryId::Cards};
    bs->rowCounts = {std::nullopt, 7, 12, std::nullopt}; // on, delete, insert, off
    // The table holds 12 after the copy, equal to the insert's count, so no mismatch line appears.
    // The log holds exactly the copy line, the commit line and the summary.
    bs->tableRows = 12;
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    ASSERT_EQ(op.log.size(), 3) << op.log.join(u'\n').toStdString();
    EXPECT_TRUE(
        op.log[0].startsWith(QStringLiteral("C导入完成... C：删除 7 行，导入 12 行，用时 ")))
        << op.log[0].toStdString();
    EXPECT_EQ(op.log[1], QStringLiteral("已提交：C 12 行"));
    EXPECT_TRUE(op.log[2].startsWith(QStringLiteral("共 1 张表，导入 12 行，用时 ")));
    EXPECT_TRUE(op.log[2].endsWith(QStringLiteral("结果：导入完成")));
    // The check counts what the copy brings and what the table holds before the confirmation,
    // each after the catalogue said the table is small enough to read, and the run what the
    // table holds just before its copy and right after it.
    EXPECT_EQ(
        bs->integerQueries,
        (QStringList {QStringLiteral("select coalesce(sum(rows), 0) from [CS源库].sys.partitions "
                                     "where object_id = object_id(N'[CS源库].dbo.C') and "
                                     "index_id in (0, 1)"),
                      QStringLiteral("select count_big(*) from [CS源库].dbo.C"),
                      QStringLiteral("select coalesce(sum(rows), 0) from sys.partitions "
                                     "where object_id = object_id(N'C') and index_id in (0, 1)"),
                      QStringLiteral("select count_big(*) from C"),
                      QStringLiteral("select count(*) from C"),
                      QStringLiteral("select count(*) from C")}));
    // The password given in the fields must not appear anywhere in the log.
    EXPECT_FALSE(op.log.join(u'\n').contains(QStringLiteral("pw")));
}

// One row-check case: the insert count the driver reports (nullopt when none), the rows the table
// holds afterwards, the extra log line expected, and the part of the copy line showing the import
// count.
struct RowCheckCase
{
    const char *name;
    db::RowCount copied;
    qint64 counted;
    QString checkLine; // empty for none
    QString copyPart;
    friend void PrintTo(const RowCheckCase &c, std::ostream *out) { *out << c.name; }
};

class RunRowCheck : public Run, public testing::WithParamInterface<RowCheckCase>
{
};

TEST_P(RunRowCheck, ComparesTheTablesRowsWithTheRowsCopied)
{
    const RowCheckCase &c = GetParam();
    op.ticked = {CategoryId::Cards};
    // Only the insert reports a count. The delete's nullopt makes every copy line say the deleted
    // rows are unknown.
    bs->rowCounts = {std::nullopt, std::nullopt, c.copied, std::nullopt};
    bs->tableRows = c.counted;
    ASSERT_EQ(run(twoCategories()), RunOutcome::Finished);
    ASSERT_GE(op.log.size(), 2);
    EXPECT_TRUE(op.log[0].contains(QStringLiteral("删除行数未知(驱动未返回)")));
    EXPECT_TRUE(op.log[0].contains(c.copyPart)) << op.log[0].toStdString();
    // With no check line the log is the copy line, the commit line and the summary. Otherwise the
    // check line comes right after the copy line.
    if (c.checkLine.isEmpty())
        EXPECT_EQ(op.log.size(), 3) << op.log.join(u'\n').toStdString();
    else
        EXPECT_EQ(op.log.value(1), c.checkLine);
}

// Agree (5 and 5) and EmptySource (0 and 0) add nothing. Six rows against five copied adds a
// warning. A missing insert count with 4 rows adds a note that the counts cannot be compared.
INSTANTIATE_TEST_SUITE_P(
    Counts, RunRowCheck,
    testing::Values(RowCheckCase {"Agree", 5, 5, {}, QStringLiteral("导入 5 行")},
                    RowCheckCase {"TriggerAddedRows", 5, 6,
                                  QStringLiteral("警告：C 导入后共 6 行，与导入的 5 行不符"),
                                  QStringLiteral("导入 5 行")},
                    RowCheckCase {"EmptySource", 0, 0, {}, QStringLiteral("导入 0 行")},
                    RowCheckCase {
                        "DriverGaveNoCount", std::nullopt, 4,
                        QStringLiteral("注意：C 导入后共 4 行，驱动未返回导入行数，无法核对"),
                        QStringLiteral("导入行数未知(驱动未返回)")}),
    [](const testing::TestParamInfo<RowCheckCase> &info) { return std::string(info.param.name); });

TEST_F(Run, CancelDuringACopyStopsBeforeTheNextStepAndAllowsANewRun)
{
    op.ticked = {CategoryId::Personnel, CategoryId::Cards};
    int batchesRun = 0;
    // The third target batch is the copy of B, after the schema batch and A.
    bs->duringBatch = [&] {
        if (++batchesRun == 3) // the copy of B
            connections->cancel();
    };
    EXPECT_EQ(run(twoCategories()), RunOutcome::Cancelled);
    // The cancel reached the target link exactly once.
    EXPECT_EQ(bs->cancels.load(), 1);
    EXPECT_EQ(bs->batches.size(), 3); // C never reached
    EXPECT_EQ(op.statuses,
              (QStringList {QStringLiteral("A导入完成..."), QStringLiteral("导入已取消...")}));
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入已取消\n已全部回滚：BS数据库各表的数据与导入前相同。")});
    EXPECT_EQ(op.startEnabled, (QList<bool> {false, true}));
    ASSERT_FALSE(op.log.isEmpty());
    EXPECT_TRUE(op.log.constLast().startsWith(QStringLiteral("共 1 张表")));
    EXPECT_TRUE(op.log.constLast().endsWith(QStringLiteral("结果：已取消")));

    // A second cancel while the first is carried out reaches no link again.
    connections->cancel();
    EXPECT_EQ(bs->cancels.load(), 1);
    // The flag otherwise stays set. As CancelBeforeTheConfirmation shows, a set flag ends the next
    // run before anything is asked.
    connections->clearCancel();
    bs->duringBatch = nullptr;
    op.messages.clear();
    EXPECT_EQ(run(twoCategories()), RunOutcome::Finished);
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入完成")});
}

TEST_F(Run, CancelBeforeTheConfirmationEndsTheRunUnasked)
{
    op.ticked = {CategoryId::Personnel};
    // The flag is set before the run begins, so the run ends without asking or sending anything.
    connections->cancel();
    EXPECT_EQ(run(twoCategories()), RunOutcome::Cancelled);
    EXPECT_TRUE(op.confirmations.isEmpty());
    EXPECT_TRUE(bs->batches.isEmpty());
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入已取消")});
}

TEST_F(Run, CancelDuringTheCheckEndsTheRunAsCancelledWithNothingSent)
{
    op.ticked = {CategoryId::Personnel};
    // The cancel arrives during the target's query in the pre-confirmation check.
    bs->duringQuery = [&] { connections->cancel(); };
    EXPECT_EQ(run(twoCategories()), RunOutcome::Cancelled);
    EXPECT_TRUE(bs->batches.isEmpty());
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入已取消")});
    EXPECT_TRUE(op.confirmations.isEmpty()); // the check comes before the one question
}

// 取消 in the last moments of a login, as the login answers: the job ends there, and neither
// database is asked anything more.
class CancelAsALoginAnswers : public Run, public testing::WithParamInterface<Connections::Side>
{
};

TEST_P(CancelAsALoginAnswers, EndsTheRunBeforeItsNextStep)
{
    FakeLink *answering = GetParam() == Connections::Side::Source ? cs : bs;
    op.ticked = {CategoryId::Personnel};
    // The cancel fires while the chosen side's login is answering.
    answering->duringOpen = [&] { connections->cancel(); };

    EXPECT_EQ(run(twoCategories()), RunOutcome::Cancelled);
    // The test's links are reused, so cancel() already reached the one that answered.
    EXPECT_GE(answering->cancels.load(), 1) << "the link that answered after the cancel";
    for (const FakeLink *link : {cs, bs}) {
        EXPECT_TRUE(link->catalogueQueries.isEmpty());
        EXPECT_TRUE(link->queries.isEmpty());
    }
    // When the source answered, the target login is never tried. When the target answered, the
    // source had already opened, so only the queries are checked.
    if (GetParam() == Connections::Side::Source) {
        EXPECT_TRUE(bs->opens.isEmpty()) << "no login to BS after the cancel";
    }
    EXPECT_TRUE(op.confirmations.isEmpty());
    EXPECT_TRUE(bs->batches.isEmpty());
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入已取消")});
}

INSTANTIATE_TEST_SUITE_P(Run, CancelAsALoginAnswers,
                         testing::Values(Connections::Side::Source, Connections::Side::Target),
                         [](const testing::TestParamInfo<Connections::Side> &info) {
                             // Names the two instances CS and BS after the side whose login is
                             // cancelled.
                             return info.param == Connections::Side::Source ? "CS" : "BS";
                         });

// A probe case: the rows the source probe returns and the column list expected in the resulting
// insert.
struct ProbeCase
{
    const char *name;
    qint64 rows;
    QString expectedColumns;
    friend void PrintTo(const ProbeCase &c, std::ostream *out) { *out << c.name; }
};

class RunProbe : public Run, public testing::WithParamInterface<ProbeCase>
{
};

TEST_P(RunProbe, ChoosesTheColumnListByTheProbe)
{
    const QString query = QStringLiteral("select 1 from dbo.syscolumns where name='HasSend'");
    // The copy step carries two specs for Park_InData, the first without HasSend and the second
    // with it; the probe's answer selects one.
    const Catalogue catalogue = {
        {CategoryId::InLot,
         QStringLiteral("in-lot"),
         QStringLiteral("场内车辆"),
         {{SourceProbe {query}, {}},
          {Copy {spec(CopyShape::Identity, QStringLiteral("Park_InData"),
                      {QStringLiteral("A"), QStringLiteral("B")}),
                 spec(CopyShape::Identity, QStringLiteral("Park_InData"),
                      {QStringLiteral("A"), QStringLiteral("HasSend"), QStringLiteral("B")})},
           QStringLiteral("done...")}}},
    };
    op.ticked = {CategoryId::InLot};
    // Zero rows selects the first spec, and one or three rows select the second, as the three
    // cases show.
    cs->probeRows = GetParam().rows;
    ASSERT_EQ(run(catalogue), RunOutcome::Finished);
    // Once, before the plan is made; the run executes the plan made with its answer.
    EXPECT_EQ(cs->queries, QStringList {query});
    ASSERT_EQ(bs->batches.size(), 1);
    // Statement 2 is the insert: it follows identity-on and the delete.
    EXPECT_TRUE(bs->batches[0].statements[2].startsWith(QStringLiteral("insert into Park_InData(")
                                                        + GetParam().expectedColumns + u')'));
}

INSTANTIATE_TEST_SUITE_P(Rows, RunProbe,
                         testing::Values(ProbeCase {"NoRow", 0, "A,B"},
                                         ProbeCase {"OneRow", 1, "A,HasSend,B"},
                                         ProbeCase {"SeveralRows", 3, "A,HasSend,B"}),
                         [](const testing::TestParamInfo<ProbeCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qkq
