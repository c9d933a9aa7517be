// The run over real ODBC connections to a server whose replies the test states: what the
// operator sees when a login, a database or a statement fails.

#include "migration/Run.h"
#include "migration/link/Connections.h"
#include "tests/support/FakeLink.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace qkq {
namespace {

using tdslite::TransactionEvent;
using tdslite::scripted::Reply;
using testing_support::FakeOperator;
using testing_support::ScriptedServer;

// Drives runMigration against a ScriptedServer that holds both named databases, with a
// FakeOperator that supplies the connection fields and records what the operator is shown. The
// fixture fills in the fields and ticks both categories. Each test then changes one field or
// scripts replies by batch text before the run. It then checks the RunOutcome, the operator's
// messages, the batches the server received and how many sessions stay open. Replies are matched
// against batches as they arrive, so scriptTransactions and answerCatalogueQuery are called before
// runMigration.
const QString sourceName = QStringLiteral("velquorYKT枫岭新城0329");
const QString targetName = QStringLiteral("BS松溪商城");

// Builds two categories, each with one identity-shaped copy whose source and target table share a
// name and the columns ID and Name. Each status text is the table name followed by a fixed suffix,
// so Pub_Card gives "Pub_Card导入完成...".
Catalogue oneCopyPerCategory()
{
    auto copy = [](const QString &table) {
        CopySpec spec;
        spec.shape = CopyShape::Identity;
        spec.targetTable = table;
        spec.sourceTable = table;
        spec.columns = {{QStringLiteral("ID"), {}}, {QStringLiteral("Name"), {}}};
        return CopyStep {Copy {spec, std::nullopt}, table + QStringLiteral("导入完成...")};
    };
    return {
        {CategoryId::Personnel,
         QStringLiteral("personnel"),
         QStringLiteral("人事资料"),
         {copy(QStringLiteral("Pub_Hr_Dept"))}},
        {CategoryId::Cards,
         QStringLiteral("cards"),
         QStringLiteral("卡片资料"),
         {copy(QStringLiteral("Pub_Card"))}},
    };
}

class RunOnScriptedServer : public testing::Test
{
protected:
    RunOnScriptedServer()
    {
        server.backend().addDatabase(sourceName.toStdU16String());
        server.backend().addDatabase(targetName.toStdU16String());
        // The address is host, a comma, then the scripted server's port, so port 1433 would give
        // the host followed by ",1433". The password is the server's own, so the base fixture logs
        // in.
        op.fields = {{Field::SqlAddress, QStringLiteral("127.0.0.1,%1").arg(server.port())},
                     {Field::UserNo, QStringLiteral("sa")},
                     {Field::Password, server.password()},
                     {Field::CsDbName, sourceName},
                     {Field::BsDbName, targetName}};
        op.ticked = {CategoryId::Personnel, CategoryId::Cards};
        db::ClientSettings settings;
        // Five seconds, matching the 5s the tests allow for sessions to settle.
        settings.loginTimeoutSeconds = 5;
        connections = std::make_unique<Connections>(settings);
    }

    // Registers the replies a run needs around its copies: the transaction statements, done for
    // the identity-insert switches, 2 rows for each delete and a count of 0. The commit test
    // registers its own count of 2 before calling this and expects 2 in the message, so the
    // earlier reply for the same text is the one used.
    void scriptTransactions()
    {
        auto &backend = server.backend();
        server.answerTransactions();
        backend.onBatchContaining(u"IDENTITY_INSERT", {Reply::done()});
        backend.onBatchContaining(u"delete from", {Reply::count(2)});
        // What each target table holds before and after its copy.
        backend.onBatchContaining(
            u"select count(*) from",
            {Reply::rows({{u"c0", {tdslite::TypeId::Int, 4}}}, {{tdslite::Value(std::int64_t(0))}})});
    }

    // Scans every batch the server received and returns true at the first that contains the
    // fragment. It returns false when no batch arrived at all.
    bool serverSawStatementWith(const QString &text) const
    {
        for (const QString &batch : server.batches())
            if (batch.contains(text))
                return true;
        return false;
    }

    ScriptedServer server;
    FakeOperator op;
    // Built in the constructor from the settings above; each test passes it by reference into
    // runMigration.
    std::unique_ptr<Connections> connections;
};

TEST_F(RunOnScriptedServer, WrongPasswordShowsTheSourceMessageAndTheServersReason)
{
    // One extra character makes the login fail. The message must carry the server's state, number
    // and text, but never the password itself.
    op.fields[Field::Password] = server.password() + u'!';
    EXPECT_EQ(runMigration(op, *connections, oneCopyPerCategory()),
              RunOutcome::SourceConnectFailed);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages.front().startsWith(
        QStringLiteral("连接CS数据库失败\n[42000] (18456) Login failed for user 'sa'.")))
        << op.messages.front().toStdString();
    EXPECT_FALSE(op.messages.front().contains(server.password()));
    EXPECT_TRUE(op.confirmations.isEmpty());
    // Waits up to five seconds for no session to remain, so a source connection left open fails
    // here. No batch means nothing was sent after the failed login.
    EXPECT_TRUE(server.backend().waitForOpenSessions(0, 5s));
    EXPECT_TRUE(server.batches().isEmpty());
}

TEST_F(RunOnScriptedServer, WrongTargetDatabaseKeepsTheSourceOpen)
{
    op.fields[Field::BsDbName] = QStringLiteral("NoSuchTarget");
    EXPECT_EQ(runMigration(op, *connections, oneCopyPerCategory()),
              RunOutcome::TargetConnectFailed);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages.front().startsWith(QStringLiteral("连接BS数据库失败\n")));
    EXPECT_TRUE(op.messages.front().contains(
        QStringLiteral("(4060) Cannot open database \"NoSuchTarget\" requested by the login.")))
        << op.messages.front().toStdString();
    // One session stays open: the source login succeeded before the target login failed, and the
    // run does not close it.
    EXPECT_TRUE(server.backend().waitForOpenSessions(1, 5s));
    EXPECT_TRUE(server.batches().isEmpty());
}

TEST_F(RunOnScriptedServer, PasswordWithSemicolonAndBraceLogsIn)
{
    // A second server whose password holds a semicolon, a brace and text that looks like another
    // setting. Finishing the run shows the login took the whole password as one value.
    ScriptedServer strict(QStringLiteral("a;Database=master}x"));
    strict.backend().addDatabase(sourceName.toStdU16String());
    strict.backend().addDatabase(targetName.toStdU16String());
    op.fields[Field::SqlAddress] = QStringLiteral("127.0.0.1,%1").arg(strict.port());
    op.fields[Field::Password] = strict.password();
    // With nothing ticked, the run connects and finishes without copying, so the only message is
    // the finish text.
    op.ticked.clear();
    EXPECT_EQ(runMigration(op, *connections, oneCopyPerCategory()), RunOutcome::Finished);
    EXPECT_EQ(op.messages, QStringList {QStringLiteral("导入完成")});
    EXPECT_TRUE(strict.backend().waitForOpenSessions(2, 5s));
}

// A COMMIT whose connection is cut may have committed on the server: the run never calls it a
// rollback, and counts each table on a new connection. Here the counts cannot tell (each table
// held as many rows before as the copy wrote), so it says so and what to check.
TEST_F(RunOnScriptedServer, ACommitCutOffIsNeverCalledARollback)
{
    // The COMMIT batch drops the connection instead of answering, so the run cannot tell whether
    // the commit took effect.
    server.backend().onBatch(u"COMMIT TRANSACTION", {Reply::dropConnection()});
    // The count of 2 equals the 2 rows each insert reports, so the counts before and after the
    // copy cannot tell the outcomes apart.
    server.backend().onBatchContaining(
        u"select count(*) from",
        {Reply::rows({{u"c0", {tdslite::TypeId::Int, 4}}}, {{tdslite::Value(std::int64_t(2))}})});
    scriptTransactions();
    server.answerCatalogueQuery(oneCopyPerCategory());
    server.backend().onBatchContaining(u"insert into", {Reply::count(2)});
    EXPECT_EQ(runMigration(op, *connections, oneCopyPerCategory()), RunOutcome::CopyFailed);
    ASSERT_EQ(op.messages.size(), 1);
    const QString message = op.messages.front();
    EXPECT_FALSE(message.contains(QStringLiteral("回滚：BS数据库各表的数据与导入前相同")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("已全部回滚"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("提交时出错，服务器可能已经提交")))
        << message.toStdString();
    for (const char *table : {"Pub_Hr_Dept", "Pub_Card"})
        EXPECT_TRUE(message.contains(QStringLiteral("%1 可能已提交：现有 2 行").arg(QLatin1String(table))))
            << message.toStdString();
    // Counted after the cut, which only a new connection can do.
    const QStringList batches = server.batches();
    // COMMIT is matched by its exact text. Any count of Pub_Card after that index must have come
    // on a new connection, because the old one was dropped.
    const qsizetype commit = batches.indexOf(QStringLiteral("COMMIT TRANSACTION"));
    ASSERT_GE(commit, 0);
    EXPECT_FALSE(batches.mid(commit + 1).filter(QStringLiteral("select count(*) from Pub_Card")).isEmpty())
        << batches.join(u'\n').toStdString();
}

TEST_F(RunOnScriptedServer, ServerErrorReachesTheOperatorWithoutDriverPrefixes)
{
    scriptTransactions();
    server.answerCatalogueQuery(oneCopyPerCategory());
    // Error 515 followed by info 3621. The expected message keeps only the error text after the
    // fixed prefix, with no driver prefix and without the info line.
    server.backend().onBatchContaining(
        u"insert into Pub_Hr_Dept",
        {Reply::error(
             515, 16,
             u"Cannot insert the value NULL into column 'Name', table 'BS.dbo.Pub_Hr_Dept'; "
             u"column does not allow nulls. INSERT fails."),
         Reply::info(3621, u"The statement has been terminated.")});
    EXPECT_EQ(runMigration(op, *connections, oneCopyPerCategory()), RunOutcome::CopyFailed);
    EXPECT_EQ(op.messages,
              QStringList {QStringLiteral(
                  "出错:Cannot insert the value NULL into column 'Name', table "
                  "'BS.dbo.Pub_Hr_Dept'; column does not allow nulls. INSERT fails.\n"
                  "已全部回滚：BS数据库各表的数据与导入前相同。")});
    // Start was disabled once and not re-enabled. No status was shown because no copy finished.
    EXPECT_EQ(op.startEnabled, QList<bool> {false});
    EXPECT_TRUE(op.statuses.isEmpty());
    EXPECT_TRUE(
        server.batches().contains(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION")));
    // A session setting, which no rollback undoes: switched off whether or not the server has
    // already ended the transaction.
    EXPECT_TRUE(server.batches().contains(QStringLiteral("SET IDENTITY_INSERT Pub_Hr_Dept OFF")));
    // XACT_ABORT is switched off as the very last batch, after the rollback and the
    // identity-insert cleanup.
    EXPECT_EQ(server.batches().last(), QStringLiteral("SET XACT_ABORT OFF"));
    // The failure in the first category stops the run before the second category's delete.
    EXPECT_FALSE(serverSawStatementWith(QStringLiteral("delete from Pub_Card")));
}

} // namespace
} // namespace qkq
