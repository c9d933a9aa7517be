// Two more independent clients against the server: FreeTDS's tsql and python3-tds, each run
// as a subprocess with a deadline.

#include "support/ScriptedServer.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tdslite;
using namespace tdslite::testing;
using scripted::Reply;
using namespace std::chrono_literals;

namespace {

// The ScriptedServer member is built before SetUp runs, so it is already listening. SetUp writes a
// FreeTDS config that asks for TDS 7.4 with a UTF-8 client charset, and registers the database so
// that logins naming it succeed.
class ClientProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configDirectory = std::filesystem::temp_directory_path()
            / ("tdslite-conformance-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(configDirectory);
        std::ofstream(configDirectory / "freetds.conf")
            << "[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n";
        server.backend().addDatabase(u"velquorYKT枫岭新城0329");
    }
    void TearDown() override { std::filesystem::remove_all(configDirectory); }

    // The script reaches tsql on stdin, and FREETDSCONF points it at the fixture's config; the
    // UTF-8 locale variables go along with the UTF-8 client charset.
    ProcessResult tsql(const std::string &database, const std::u16string &password,
                       const std::string &script)
    {
        return runProcess({"tsql", "-H", "127.0.0.1", "-p", std::to_string(server.port()), "-U",
                           "sa", "-P", utf16ToUtf8(password), "-D", database},
                          {{"FREETDSCONF", (configDirectory / "freetds.conf").string()},
                           {"LANG", "C.UTF-8"},
                           {"LC_ALL", "C.UTF-8"}},
                          script, 30s);
    }

    // Port, database, mode and batch go to the helper script as arguments, while the password
    // travels in the environment.
    ProcessResult pytds(const std::string &database, const std::string &mode,
                        const std::u16string &batch, const std::u16string &password)
    {
        return runProcess({"/usr/bin/python3", TDSLITE_PYTDS_CLIENT, std::to_string(server.port()),
                           database, mode, utf16ToUtf8(batch)},
                          {{"TDSLITE_TEST_PASSWORD", utf16ToUtf8(password)},
                           {"LANG", "C.UTF-8"},
                           {"PYTHONIOENCODING", "utf-8"}},
                          "", 30s);
    }

    ScriptedServer server;
    std::filesystem::path configDirectory;
};

// Both streams plus the exit code and the timeout flag go into each failure message, so a failing
// assertion shows everything the client printed.
std::string show(const ProcessResult &r)
{
    return "exit " + std::to_string(r.exitCode) + (r.timedOut ? " (timed out)" : "") + "\nstdout:\n"
        + r.out + "\nstderr:\n" + r.err;
}

bool contains(const std::string &haystack, const std::string &needle)
{
    return haystack.find(needle) != std::string::npos;
}

// The scripted key ends in "\n" because tsql sends each batch with the newline before its "go".
// The owner of the second row is std::monostate, which tsql must print as NULL, with a tab between
// the columns.
TEST_F(ClientProgram, TsqlReadsCjkRowsAndSeesServerErrors)
{
    server.backend().onBatch(
        u"select plate from 车辆\n",
        {Reply::rows({{u"plate", {TypeId::VarChar, 20}}, {u"owner", {TypeId::NVarChar, 20}}},
                     {{u"闽A12345", u"林枫"}, {u"闽B00001", std::monostate {}}})});
    server.backend().onBatch(u"select * from nope\n",
                             {Reply::error(208, 16, u"Invalid object name 'nope'.", 1)});
    ProcessResult r = tsql("velquorYKT枫岭新城0329", server.password(),
                           "select plate from 车辆\ngo\nselect * from nope\ngo\nexit\n");
    ASSERT_FALSE(r.timedOut) << show(r);
    EXPECT_TRUE(contains(r.out, "闽A12345\t林枫")) << show(r);
    EXPECT_TRUE(contains(r.out, "闽B00001\tNULL")) << show(r);
    // The error may be printed on either stream, so both are searched together.
    EXPECT_TRUE(contains(r.out + r.err, "Msg 208")) << show(r);
    EXPECT_TRUE(contains(r.out + r.err, "Invalid object name 'nope'.")) << show(r);
}

TEST_F(ClientProgram, TsqlIsToldWhyItsLoginFailed)
{
    // A wrong password must give a non-zero exit code, and the text must carry both the message
    // and number 18456.
    ProcessResult r = tsql("master", server.password() + u"wrong", "exit\n");
    ASSERT_FALSE(r.timedOut) << show(r);
    EXPECT_NE(r.exitCode, 0) << show(r);
    EXPECT_TRUE(contains(r.out + r.err, "Login failed for user 'sa'.")) << show(r);
    EXPECT_TRUE(contains(r.out + r.err, "18456")) << show(r);
}

TEST_F(ClientProgram, PytdsSeesEveryFieldOfAnErrorOnTheThirdStatement)
{
    const std::u16string batch = u"delete from t\ninsert into t values (1)\ninsert into t values "
                                 u"('枫岭新城枫岭新城枫岭新城')";
    server.backend().onBatch(
        batch,
        {Reply::count(2), Reply::count(1),
         Reply::error(2628, 16,
                      u"String or binary data would be truncated in table 't', column "
                      u"'name'. Truncated value: '枫岭'.",
                      3, 1)});
    ProcessResult r = pytds("master", "query", batch, server.password());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(contains(r.out, "\"number\": 2628")) << show(r);
    EXPECT_TRUE(contains(r.out, "\"state\": 1")) << show(r);
    EXPECT_TRUE(contains(r.out, "\"severity\": 16")) << show(r);
    EXPECT_TRUE(contains(r.out, "\"line\": 3")) << show(r);
    EXPECT_TRUE(contains(r.out, "Truncated value: '枫岭'.")) << show(r);
}

TEST_F(ClientProgram, PytdsReadsTypedCjkRowsAndRowCounts)
{
    const std::u16string query = u"select N'闽A12345', 12.5, getdate()";
    // The row comes from the script, not from evaluating the select. Its six typed columns must
    // reach python3-tds as the expected strings, where 1 << 40 renders as 1099511627776.
    server.backend().onBatch(
        query,
        {Reply::rows({{u"plate", {TypeId::NVarChar, 10}},
                      {u"gbk", {TypeId::VarChar, 10}},
                      {u"fee", {TypeId::Decimal, 0, 10, 2}},
                      {u"paid", {TypeId::Money}},
                      {u"at", {TypeId::DateTime}},
                      {u"n", {TypeId::BigInt}}},
                     {{u"闽A12345", u"松溪", DecimalText {"12.5"}, DecimalText {"-3.25"},
                       DateTimeValue {46108, 43200000}, std::int64_t {1} << 40}})});
    server.backend().onBatch(u"update t set a = 1", {Reply::count(42)});

    ProcessResult r = pytds("velquorYKT枫岭新城0329", "query", query, server.password());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(contains(r.out,
                         "[\"闽A12345\", \"松溪\", \"12.5\", \"-3.25\", "
                         "\"2026-03-29 12:00:00\", \"1099511627776\"]"))
        << show(r);

    // A separate batch checks that a bare row count of 42 reaches the client.
    ProcessResult update = pytds("master", "query", u"update t set a = 1", server.password());
    EXPECT_TRUE(contains(update.out, "\"rowcount\": 42")) << show(update);
}

TEST_F(ClientProgram, PytdsLoginFailuresCarryTheirNumbers)
{
    ProcessResult wrong = pytds("master", "query", u"select 1", server.password() + u"x");
    EXPECT_TRUE(contains(wrong.out, "\"number\": 18456")) << show(wrong);
    EXPECT_TRUE(contains(wrong.out, "Login failed for user 'sa'.")) << show(wrong);

    // A missing database answers 4060 then 18456, as the real server does; python3-tds
    // raises the last message (the ODBC test sees the 4060 itself).
    ProcessResult missing = pytds("BS松溪商城", "query", u"select 1", server.password());
    EXPECT_TRUE(contains(missing.out, "\"number\": 18456")) << show(missing);
}

TEST_F(ClientProgram, ClientVanishingWithAnOpenTransactionRollsItBack)
{
    server.backend().onBatch(u"begin tran", {Reply::transaction(TransactionEvent::Began)});
    // In vanish mode the client goes away with the transaction still open. The server must then
    // close the session, so open sessions fall to 0 within 10 seconds, and it must roll back
    // exactly once.
    ProcessResult r = pytds("master", "vanish", u"begin tran", server.password());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(server.backend().waitForOpenSessions(0, 10s));
    EXPECT_EQ(server.backend().rolledBackOnCloseCount(), 1u);
}

TEST_F(ClientProgram, PytdsTransactionRequestsBecomeTransactionStatements)
{
    using Event = TransactionEvent;
    server.backend().onBatch(u"BEGIN TRANSACTION", {Reply::transaction(Event::Began)});
    // The client's commit and rollback requests each arrive joined to a fresh BEGIN TRANSACTION in
    // one batch, so each pair is scripted as a single batch with two replies.
    server.backend().onBatch(
        u"COMMIT TRANSACTION\nBEGIN TRANSACTION",
        {Reply::transaction(Event::Committed), Reply::transaction(Event::Began)});
    server.backend().onBatch(
        u"ROLLBACK TRANSACTION\nBEGIN TRANSACTION",
        {Reply::transaction(Event::RolledBack), Reply::transaction(Event::Began)});
    server.backend().onBatch(u"ROLLBACK TRANSACTION", {Reply::transaction(Event::RolledBack)});
    server.backend().onBatch(u"update t set a = 1", {Reply::count(1)});

    ProcessResult r = pytds("master", "transaction", u"update t set a = 1", server.password());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(contains(r.out, "\"transaction\": \"done\"")) << show(r);
    auto batches = server.backend().batches();
    std::vector<std::string> seen;
    for (const auto &b : batches)
        seen.push_back(utf16ToUtf8(b));
    // Where the client ends is up to it; what it did until then is fixed.
    ASSERT_GE(seen.size(), 5u);
    // The first five batches must alternate in this order: begin, update, commit plus begin,
    // update, rollback plus begin.
    EXPECT_EQ(
        std::vector<std::string>(seen.begin(), seen.begin() + 5),
        (std::vector<std::string> {"BEGIN TRANSACTION", "update t set a = 1",
                                   "COMMIT TRANSACTION\nBEGIN TRANSACTION", "update t set a = 1",
                                   "ROLLBACK TRANSACTION\nBEGIN TRANSACTION"}));
}

} // namespace
