// The ODBC layer against a server whose every reply the test states: logins, errors raised at
// different points of a statement's results, informational messages, and batches that fail
// part-way or lose their connection.

#include "tests/support/ScriptedServer.h"
#include "db/Batch.h"
#include "db/Connection.h"
#include "db/Error.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace qkq::db {
namespace {

using tdslite::ColumnInfo;
using tdslite::TransactionEvent;
using tdslite::TypeId;
using tdslite::scripted::Reply;
using testing_support::ScriptedServer;

struct PasswordCase
{
    const char *name;
    QString password;
    friend void PrintTo(const PasswordCase &c, std::ostream *out) { *out << c.name; }
};

class Login : public testing::TestWithParam<PasswordCase>
{
};

TEST_P(Login, ExactPasswordGetsInAndAnyOtherDoesNot)
{
    ScriptedServer server(GetParam().password);
    server.backend().addDatabase(u"BS松溪商城");

    Connection connection;
    connection.open(server.odbcString(QStringLiteral("BS松溪商城")), 5);
    EXPECT_TRUE(connection.isOpen());

    Connection wrong;
    EXPECT_THROW(
        wrong.open(server.odbcString(QStringLiteral("BS松溪商城"), GetParam().password + u'x'), 5),
        Error);
    EXPECT_FALSE(wrong.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, Login,
    testing::Values(PasswordCase {"Plain", QStringLiteral("Plain9pw")},
                    PasswordCase {"SemicolonAndAttribute", QStringLiteral("a;Database=master")},
                    PasswordCase {"ClosingBrace", QStringLiteral("x}y")},
                    PasswordCase {"BracesAndEquals", QStringLiteral("{p}=;}")},
                    PasswordCase {"Cjk", QStringLiteral("密码;口令}")}),
    [](const testing::TestParamInfo<PasswordCase> &info) { return std::string(info.param.name); });

TEST(Connect, UnknownDatabaseFailsWithTheServersLoginError)
{
    ScriptedServer server;
    Connection connection;
    try {
        connection.open(server.odbcString(QStringLiteral("NoSuchDb")), 5);
        FAIL() << "opened an unknown database";
    } catch (const Error &error) {
        // The server sends 4060 and 18456; the driver decides which comes first.
        EXPECT_TRUE(error.nativeError() == 4060 || error.nativeError() == 18456)
            << error.nativeError();
        EXPECT_FALSE(error.message().startsWith(u'[')) << error.message().toStdString();
    }
    EXPECT_FALSE(connection.isOpen());
}

class OnScriptedServer : public testing::Test
{
protected:
    OnScriptedServer()
    {
        server.backend().addDatabase(u"BS");
        connection.open(server.odbcString(QStringLiteral("BS")), 5);
    }

    ScriptedServer server;
    Connection connection;
};

std::vector<ColumnInfo> idColumn()
{
    return {{u"ID", {TypeId::Int, 4}}};
}

struct StatementCase
{
    const char *name;
    std::vector<Reply> replies;
    std::optional<int> expectedError; // native number; empty when the statement succeeds
    friend void PrintTo(const StatementCase &c, std::ostream *out) { *out << c.name; }
};

class Statement : public OnScriptedServer, public testing::WithParamInterface<StatementCase>
{
};

TEST_P(Statement, EveryErrorIsSeenAndMessagesAreNot)
{
    server.backend().onBatch(u"stmt", GetParam().replies);
    server.backend().onBatch(u"select 1", {Reply::rows(idColumn(), {{std::int64_t {1}}})});
    if (GetParam().expectedError) {
        try {
            connection.execute(QStringLiteral("stmt"));
            FAIL() << "no error reported";
        } catch (const Error &error) {
            EXPECT_EQ(error.nativeError(), *GetParam().expectedError);
            EXPECT_EQ(error.message(), QStringLiteral("Invalid object name 'Nope'."));
        }
    } else {
        EXPECT_NO_THROW(connection.execute(QStringLiteral("stmt")));
    }
    // Whatever happened, the connection is ready for the next statement.
    EXPECT_TRUE(connection.hasRows(QStringLiteral("select 1")));
}

const Reply nope = Reply::error(208, 16, u"Invalid object name 'Nope'.");

INSTANTIATE_TEST_SUITE_P(
    Replies, Statement,
    testing::Values(
        StatementCase {"Count", {Reply::count(3)}, std::nullopt},
        StatementCase {"NoRowTouched", {Reply::count(0)}, std::nullopt},
        StatementCase {"InfoMessageIsNotAnError",
                       {Reply::info(5701, u"Changed database context to 'BS'."), Reply::count(1)},
                       std::nullopt},
        StatementCase {"ErrorAlone", {nope}, 208},
        StatementCase {"ErrorAfterACount", {Reply::count(2), nope}, 208},
        StatementCase {
            "ErrorAfterRows", {Reply::rows(idColumn(), {{std::int64_t {7}}}), nope}, 208},
        StatementCase {
            "ErrorAfterAnInfoMessage", {Reply::info(0, u"note"), Reply::done(), nope}, 208}),
    [](const testing::TestParamInfo<StatementCase> &info) { return std::string(info.param.name); });

// Whatever a driver or a server says about a connection leaves it without that connection's
// password, a four-digit one included; the counts and the rows it reads are data and stay whole.
TEST(ScriptedConnection, ServerTextsLoseThePasswordAndCountsAndRowsKeepIt)
{
    ScriptedServer server(QStringLiteral("2020"));
    server.backend().addDatabase(u"BS");
    server.backend().onBatch(u"fails",
                             {Reply::error(50000, 16, u"password 2020 refused; PWD=2020;UID=sa")});
    server.backend().onBatch(u"says", {Reply::info(0, u"echo 2020 of 12020"), Reply::count(2020)});
    server.backend().onBatch(u"reads", {Reply::rows(idColumn(), {{std::int64_t {2020}}})});
    Connection connection;
    connection.open(server.odbcString(QStringLiteral("BS")), 5);

    // Through a statement and through a query, which read their results on different paths.
    const std::function<void()> failing[]
        = {[&] { connection.execute(QStringLiteral("fails")); },
           [&] { connection.queryRows(QStringLiteral("fails")); }};
    for (const auto &fail : failing) {
        try {
            fail();
            ADD_FAILURE() << "no error reported";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("password ****** refused; PWD=******;UID=sa"));
            EXPECT_FALSE(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("2020")));
        }
    }
    QStringList messages;
    const RowCount count = connection.execute(
        QStringLiteral("says"), [&](const Diagnostic &message) { messages << message.message; });
    EXPECT_EQ(count, RowCount {2020});
    EXPECT_EQ(messages, QStringList {QStringLiteral("echo ****** of 12020")});
    EXPECT_EQ(connection.queryRows(QStringLiteral("reads")),
              (QList<QStringList> {{QStringLiteral("2020")}}));
}

// The probe reads no further than its first row, and leaves the connection ready for the next
// statement whatever it left unread.
TEST_F(OnScriptedServer, HasRowsStopsAtTheFirstRow)
{
    server.backend().onBatch(
        u"three",
        {Reply::rows(idColumn(), {{std::int64_t {1}}, {std::int64_t {2}}, {std::int64_t {3}}})});
    server.backend().onBatch(u"none", {Reply::rows(idColumn(), {})});
    server.backend().onBatch(u"broken", {nope});
    EXPECT_TRUE(connection.hasRows(QStringLiteral("three")));
    EXPECT_FALSE(connection.hasRows(QStringLiteral("none")));
    EXPECT_THROW(connection.hasRows(QStringLiteral("broken")), Error);
    EXPECT_TRUE(connection.hasRows(QStringLiteral("three")));
}

const QString identityOn = QStringLiteral("SET IDENTITY_INSERT T  ON");
const QString identityOff = QStringLiteral("SET IDENTITY_INSERT T  OFF");
// What runBatch sends on its own to switch identity insert off after a failure.
const QString guardOff = QStringLiteral("SET IDENTITY_INSERT T OFF");
const QString remove = QStringLiteral("delete from T");
const QString insert = QStringLiteral("insert into T(ID)\r\nselect ID\r\nfrom [CS].dbo.T");

Batch identityBatch()
{
    return {{identityOn, remove, insert, identityOff}, QStringLiteral("T")};
}

struct BatchCase
{
    const char *name;
    std::u16string failingFragment; // empty: nothing fails
    QStringList expectedBatches;
    friend void PrintTo(const BatchCase &c, std::ostream *out) { *out << c.name; }
};

class RunBatch : public OnScriptedServer, public testing::WithParamInterface<BatchCase>
{
};

TEST_P(RunBatch, OneTransactionAndIdentityInsertEndsOff)
{
    auto &backend = server.backend();
    if (!GetParam().failingFragment.empty())
        backend.onBatchContaining(GetParam().failingFragment, {nope});
    backend.onBatch(u"BEGIN TRANSACTION", {Reply::transaction(TransactionEvent::Began)});
    backend.onBatch(u"COMMIT TRANSACTION", {Reply::transaction(TransactionEvent::Committed)});
    backend.onBatch(u"ROLLBACK TRANSACTION", {Reply::transaction(TransactionEvent::RolledBack)});
    backend.onBatchContaining(u"IDENTITY_INSERT", {Reply::done()});
    backend.onBatchContaining(u"delete from", {Reply::count(4)});
    backend.onBatchContaining(u"insert into", {Reply::count(5)});

    if (GetParam().failingFragment.empty()) {
        runBatch(connection, identityBatch());
    } else {
        try {
            runBatch(connection, identityBatch());
            FAIL() << "the failure was not reported";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid object name 'Nope'."));
        }
    }
    EXPECT_EQ(server.batches(), GetParam().expectedBatches);
}

const QString begin = QStringLiteral("BEGIN TRANSACTION");
const QString commit = QStringLiteral("COMMIT TRANSACTION");
const QString rollback = QStringLiteral("ROLLBACK TRANSACTION");

INSTANTIATE_TEST_SUITE_P(
    Failures, RunBatch,
    testing::Values(
        BatchCase {"Succeeds", u"", {begin, identityOn, remove, insert, identityOff, commit}},
        BatchCase {
            "FailsInTheMiddle", u"delete from", {begin, identityOn, remove, rollback, guardOff}},
        BatchCase {"FailsAtTheLastCopyStatement",
                   u"insert into",
                   {begin, identityOn, remove, insert, rollback, guardOff}},
        BatchCase {"FailsAtCommit",
                   u"COMMIT",
                   {begin, identityOn, remove, insert, identityOff, commit, rollback, guardOff}}),
    [](const testing::TestParamInfo<BatchCase> &info) { return std::string(info.param.name); });

TEST_F(OnScriptedServer, DroppedConnectionFailsTheBatchWithoutHanging)
{
    auto &backend = server.backend();
    backend.onBatch(u"BEGIN TRANSACTION", {Reply::transaction(TransactionEvent::Began)});
    backend.onBatchContaining(u"IDENTITY_INSERT", {Reply::done()});
    backend.onBatchContaining(u"delete from", {Reply::count(4), Reply::dropConnection()});
    EXPECT_THROW(runBatch(connection, identityBatch()), Error);
    EXPECT_FALSE(server.batches().contains(insert));
}

} // namespace
} // namespace qkq::db
