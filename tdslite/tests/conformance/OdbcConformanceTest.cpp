// The FreeTDS ODBC driver, called through unixODBC's wide functions, against the server.

#include "support/OdbcClient.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <future>
#include <thread>

using namespace tdslite;
using namespace tdslite::testing;
using scripted::Reply;
using namespace std::chrono_literals;

namespace {

class OdbcConformance : public ::testing::Test
{
protected:
    std::u16string connectTo(const std::u16string &database = u"master",
                             const std::u16string &extra = u"")
    {
        return connectionString(server.port(), u"sa", server.password(), database, extra);
    }

    ScriptedServer server;
};

bool hasNative(const std::vector<Diagnostic> &diagnostics, std::int32_t number,
               const std::u16string &text)
{
    for (const auto &d : diagnostics)
        if (d.nativeError == number && d.message.find(text) != std::u16string::npos)
            return true;
    return false;
}

std::string describe(const std::vector<Diagnostic> &diagnostics)
{
    std::string out;
    for (const auto &d : diagnostics)
        out += d.sqlState + " " + std::to_string(d.nativeError) + " " + utf16ToUtf8(d.message)
            + "\n";
    return out;
}

TEST_F(OdbcConformance, RejectsWrongCredentialsWithLoginFailed)
{
    struct Case
    {
        const char *name;
        std::u16string login;
        bool rightPassword;
    };
    for (const Case &c :
         {Case {"wrong password", u"sa", false}, Case {"unknown login", u"bob", true}}) {
        SCOPED_TRACE(c.name);
        std::u16string password = c.rightPassword ? server.password() : server.password() + u"x";
        OdbcConnection connection(connectionString(server.port(), c.login, password, u"master"));
        EXPECT_FALSE(connection.connected());
        EXPECT_TRUE(hasNative(connection.connectDiagnostics(), 18456,
                              u"Login failed for user '" + c.login + u"'."))
            << describe(connection.connectDiagnostics());
    }
    EXPECT_TRUE(server.backend().waitForOpenSessions(0, 0ms));
}

TEST_F(OdbcConformance, AcceptsLoginNameInAnyCaseAndCjkPassword)
{
    ScriptedServer cjk(u"sa", u"口令枫岭" + randomPassword());
    OdbcConnection connection(connectionString(cjk.port(), u"SA", cjk.password(), u"master"));
    EXPECT_TRUE(connection.connected()) << describe(connection.connectDiagnostics());
}

TEST_F(OdbcConformance, UnknownInitialDatabaseFailsWith4060)
{
    OdbcConnection connection(connectTo(u"nosuchdb"));
    EXPECT_FALSE(connection.connected());
    EXPECT_TRUE(hasNative(connection.connectDiagnostics(), 4060,
                          u"Cannot open database \"nosuchdb\" requested by the login."))
        << describe(connection.connectDiagnostics());
}

TEST_F(OdbcConformance, CjkDatabaseNameBatchAndDataRoundTrip)
{
    const std::u16string database = u"velquorYKT枫岭新城0329";
    const std::u16string batch = u"select N'闽A12345' as 车牌, '闽A12345' as plate";
    server.backend().addDatabase(database);
    server.backend().onBatch(batch,
                             {Reply::rows({{u"车牌", {TypeId::NVarChar, 20}},
                                           {u"plate", {TypeId::VarChar, 20}},
                                           {u"lost", {TypeId::VarChar, 20}}},
                                          {{u"闽A12345", u"闽A12345", u"กข😀"}})});

    OdbcConnection connection(connectTo(database));
    ASSERT_TRUE(connection.connected()) << describe(connection.connectDiagnostics());
    OdbcStatement statement(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.execute(batch))) << describe(statement.diagnostics());
    EXPECT_EQ(statement.describe(1).name, u"车牌");
    Rows rows = statement.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"闽A12345");
    EXPECT_EQ(rows[0][1], u"闽A12345");
    // Characters code page 936 lacks arrive as one '?' per UTF-16 unit.
    EXPECT_EQ(rows[0][2], u"????");
    EXPECT_EQ(server.backend().batches().back(), batch);
}

TEST_F(OdbcConformance, EveryColumnTypeArrivesWithItsTypeValueAndNull)
{
    struct Case
    {
        ColumnInfo column;
        Value value;
        SQLSMALLINT sqlType;
        std::u16string text;
    };
    const std::u16string longText(5000, u'枫');
    const std::vector<std::uint8_t> longBytes(9000, 0xAB);
    std::u16string longHex;
    for (std::size_t i = 0; i < longBytes.size(); ++i)
        longHex += u"ab";
    const std::vector<Case> cases {
        {{u"tiny", {TypeId::TinyInt}}, std::int64_t {255}, SQL_TINYINT, u"255"},
        {{u"small", {TypeId::SmallInt}}, std::int64_t {-32768}, SQL_SMALLINT, u"-32768"},
        {{u"int", {TypeId::Int}, false}, std::int64_t {2147483647}, SQL_INTEGER, u"2147483647"},
        {{u"big", {TypeId::BigInt}}, std::int64_t {-9000000000123}, SQL_BIGINT, u"-9000000000123"},
        {{u"bit", {TypeId::Bit}}, std::int64_t {1}, SQL_BIT, u"1"},
        {{u"dec", {TypeId::Decimal, 0, 18, 4}}, DecimalText {"-12.34"}, SQL_NUMERIC, u"-12.3400"},
        {{u"wide", {TypeId::Decimal, 0, 38, 0}},
         DecimalText {"12345678901234567890123456789012345678"},
         SQL_NUMERIC,
         u"12345678901234567890123456789012345678"},
        {{u"money", {TypeId::Money}}, DecimalText {"-1234.56"}, SQL_DECIMAL, u"-1234.5600"},
        {{u"float", {TypeId::Float}}, 1.5, SQL_DOUBLE, u"1.5"},
        {{u"real", {TypeId::Real}}, 0.25, SQL_REAL, u"0.25"},
        {{u"char", {TypeId::Char, 6}}, std::u16string(u"ab"), SQL_CHAR, u"ab    "},
        {{u"varchar", {TypeId::VarChar, 20}},
         std::u16string(u"闽A12345"),
         SQL_VARCHAR,
         u"闽A12345"},
        {{u"nchar", {TypeId::NChar, 3}}, std::u16string(u"枫"), SQL_WCHAR, u"枫  "},
        {{u"nvarchar", {TypeId::NVarChar, 50}},
         std::u16string(u"松溪商城"),
         SQL_WVARCHAR,
         u"松溪商城"},
        {{u"nvarmax", {TypeId::NVarChar, kMaxLength}}, longText, SQL_WVARCHAR, longText},
        {{u"varmax", {TypeId::VarChar, kMaxLength}}, std::u16string(u"闽"), SQL_VARCHAR, u"闽"},
        {{u"datetime", {TypeId::DateTime}},
         DateTimeValue {46108, 29730123},
         SQL_TYPE_TIMESTAMP,
         u"2026-03-29 08:15:30.123"},
        {{u"binary", {TypeId::Binary, 4}},
         std::vector<std::uint8_t> {0xDE, 0xAD},
         SQL_BINARY,
         u"dead0000"},
        {{u"varbinary", {TypeId::VarBinary, 10}},
         std::vector<std::uint8_t> {1, 2, 255},
         SQL_VARBINARY,
         u"0102ff"},
        {{u"varbinmax", {TypeId::VarBinary, kMaxLength}}, longBytes, SQL_VARBINARY, longHex},
        {{u"image", {TypeId::Image}},
         std::vector<std::uint8_t> {0xCA, 0xFE},
         SQL_LONGVARBINARY,
         u"cafe"},
    };
    std::vector<ColumnInfo> columns;
    std::vector<Value> values;
    std::vector<Value> nulls;
    for (const auto &c : cases) {
        columns.push_back(c.column);
        values.push_back(c.value);
        nulls.push_back(std::monostate {});
    }
    server.backend().onBatch(u"select every type", {Reply::rows(columns, {values, nulls})});

    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected()) << describe(connection.connectDiagnostics());
    OdbcStatement statement(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.execute(u"select every type")))
        << describe(statement.diagnostics());
    ASSERT_EQ(statement.columnCount(), static_cast<SQLSMALLINT>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ColumnDescription d = statement.describe(static_cast<SQLUSMALLINT>(i + 1));
        SCOPED_TRACE(utf16ToUtf8(d.name));
        EXPECT_EQ(d.name, cases[i].column.name);
        EXPECT_EQ(d.sqlType, cases[i].sqlType);
        EXPECT_EQ(d.nullable, cases[i].column.nullable);
    }
    EXPECT_EQ(statement.describe(6).size, 18u);
    EXPECT_EQ(statement.describe(6).decimals, 4);
    Rows rows = statement.fetchAll();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(utf16ToUtf8(cases[i].column.name));
        EXPECT_EQ(rows[0][i], cases[i].text);
        EXPECT_EQ(rows[1][i], std::nullopt);
    }
}

TEST_F(OdbcConformance, ThirdStatementErrorSurfacesAfterMoreResults)
{
    const std::u16string batch
        = u"delete from a\ninsert into a select * from b\nselect * from nope";
    server.backend().onBatch(batch,
                             {Reply::count(3), Reply::count(5),
                              Reply::error(208, 16, u"Invalid object name 'nope'.", 3)});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);

    ASSERT_TRUE(SQL_SUCCEEDED(statement.execute(batch))) << describe(statement.diagnostics());
    EXPECT_EQ(statement.rowCount(), 3);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.moreResults())) << describe(statement.diagnostics());
    EXPECT_EQ(statement.rowCount(), 5);
    EXPECT_EQ(statement.moreResults(), SQL_ERROR);
    EXPECT_TRUE(hasNative(statement.diagnostics(), 208, u"Invalid object name 'nope'."))
        << describe(statement.diagnostics());
    EXPECT_EQ(statement.moreResults(), SQL_NO_DATA);
}

TEST_F(OdbcConformance, FirstStatementErrorFailsTheExecuteAndTheConnectionStaysUsable)
{
    server.backend().onBatch(u"bad",
                             {Reply::error(245, 16,
                                           u"Conversion failed when converting the "
                                           u"varchar value 'abc' to data type int.",
                                           1)});
    server.backend().onBatch(u"good", {Reply::count(7)});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    EXPECT_EQ(statement.execute(u"bad"), SQL_ERROR);
    EXPECT_TRUE(hasNative(statement.diagnostics(), 245, u"varchar value 'abc'"));
    OdbcStatement next(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(next.execute(u"good"))) << describe(next.diagnostics());
    EXPECT_EQ(next.rowCount(), 7);
}

TEST_F(OdbcConformance, UnscriptedBatchIsReportedAsAnErrorNotAnExit)
{
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    EXPECT_EQ(statement.execute(u"select 42"), SQL_ERROR);
    EXPECT_TRUE(hasNative(statement.diagnostics(), 50000, u"no reply for the batch: select 42"))
        << describe(statement.diagnostics());
}

TEST_F(OdbcConformance, SqlCancelFromAnotherThreadStopsAHangingBatch)
{
    server.backend().onBatch(u"waitfor delay '01:00'", {Reply::hangUntilCancelled()});
    server.backend().onBatch(u"after", {Reply::count(1)});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);

    auto running = std::async(std::launch::async,
                              [&] { return statement.execute(u"waitfor delay '01:00'"); });
    ASSERT_TRUE(server.backend().waitForBatches(1, 10s));
    EXPECT_TRUE(SQL_SUCCEEDED(statement.cancel()));
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.get(), SQL_ERROR);
    auto diagnostics = statement.diagnostics();
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics[0].sqlState, "HY008") << describe(diagnostics);
    EXPECT_EQ(server.backend().cancelledBatchCount(), 1u);

    OdbcStatement next(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(next.execute(u"after"))) << describe(next.diagnostics());
    EXPECT_EQ(next.rowCount(), 1);
}

TEST_F(OdbcConformance, ConnectionDroppedMidBatchFailsTheClientAndClosesTheSession)
{
    server.backend().onBatch(u"begin tran", {Reply::transaction(TransactionEvent::Began)});
    server.backend().onBatch(
        u"select then drop",
        {Reply::rows({{u"n", {TypeId::Int}}}, {{std::int64_t {1}}}), Reply::dropConnection()});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    {
        OdbcStatement begin(connection);
        // No row count and no result: ODBC reports SQL_NO_DATA, as for BEGIN TRAN anywhere.
        ASSERT_EQ(begin.execute(u"begin tran"), SQL_NO_DATA) << describe(begin.diagnostics());
    }
    OdbcStatement statement(connection);
    SQLRETURN rc = statement.execute(u"select then drop");
    if (SQL_SUCCEEDED(rc))
        statement.fetchAll();
    auto diagnostics = statement.diagnostics();
    EXPECT_TRUE(hasNative(diagnostics, 20017, u"Unexpected EOF from the server"))
        << describe(diagnostics);
    EXPECT_TRUE(server.backend().waitForOpenSessions(0, 10s));
    EXPECT_EQ(server.backend().rolledBackOnCloseCount(), 1u);
}

TEST_F(OdbcConformance, ConcurrentSessionsEachGetTheirOwnReplies)
{
    constexpr int kClients = 4;
    for (int i = 0; i < kClients; ++i) {
        std::u16string n(1, static_cast<char16_t>(u'0' + i));
        server.backend().onBatch(u"select " + n,
                                 {Reply::rows({{u"v", {TypeId::NVarChar, 10}}}, {{u"会话" + n}})});
    }
    // The ODBC driver fills process-wide character-set tables during a process's first
    // connection, without a lock, so clients racing to be first race inside the driver, not in
    // the server. One connection made first, and held so that the driver stays loaded, leaves
    // the clients below only the server to share.
    OdbcConnection first(connectTo());
    ASSERT_TRUE(first.connected()) << describe(first.connectDiagnostics());

    std::barrier allConnected(kClients);
    // Each client's value as UTF-8, or what went wrong with the driver's diagnostics, so that a
    // failure under load says which step failed and why.
    std::vector<std::future<std::string>> results;
    for (int i = 0; i < kClients; ++i) {
        results.push_back(std::async(std::launch::async, [&, i]() -> std::string {
            OdbcConnection connection(connectTo());
            allConnected.arrive_and_wait();
            if (!connection.connected())
                return "connect failed: " + describe(connection.connectDiagnostics());
            OdbcStatement statement(connection);
            std::u16string n(1, static_cast<char16_t>(u'0' + i));
            if (!SQL_SUCCEEDED(statement.execute(u"select " + n)))
                return "execute failed: " + describe(statement.diagnostics());
            Rows rows = statement.fetchAll();
            if (rows.size() != 1)
                return std::to_string(rows.size()) + " rows";
            return rows[0][0] ? utf16ToUtf8(*rows[0][0]) : "NULL";
        }));
    }
    for (int i = 0; i < kClients; ++i) {
        std::u16string n(1, static_cast<char16_t>(u'0' + i));
        EXPECT_EQ(results[i].get(), utf16ToUtf8(u"会话" + n)) << "client " << i;
    }
    // Every client's session is gone; only the first connection's remains.
    EXPECT_TRUE(server.backend().waitForOpenSessions(1, 10s))
        << server.backend().openSessionCount() << " sessions open";
}

TEST_F(OdbcConformance, LongBatchAndLongResultSpanManyPackets)
{
    std::u16string batch = u"insert into t values ";
    for (int i = 0; i < 3000; ++i)
        batch += u"(N'枫岭新城'),";
    batch += u"(N'end')";
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({std::int64_t {i}, std::u16string(u"闽A") + char16_t(u'0' + i % 10)});
    server.backend().onBatch(batch, {Reply::count(3001)});
    server.backend().onBatch(
        u"select many",
        {Reply::rows({{u"id", {TypeId::Int}}, {u"plate", {TypeId::VarChar, 8}}}, rows)});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement insert(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(insert.execute(batch))) << describe(insert.diagnostics());
    EXPECT_EQ(insert.rowCount(), 3001);
    EXPECT_EQ(server.backend().batches().back(), batch);

    OdbcStatement select(connection);
    ASSERT_TRUE(SQL_SUCCEEDED(select.execute(u"select many")));
    Rows fetched = select.fetchAll();
    ASSERT_EQ(fetched.size(), 2000u);
    EXPECT_EQ(fetched[1999][0], u"1999");
    EXPECT_EQ(fetched[1999][1], u"闽A9");
}

TEST_F(OdbcConformance, ClientDemandingEncryptionIsTurnedAwayAndOthersStillConnect)
{
    OdbcConnection encrypted(connectTo(u"master", u"Encryption=require;"));
    EXPECT_FALSE(encrypted.connected());
    EXPECT_FALSE(encrypted.connectDiagnostics().empty());
    OdbcConnection plain(connectTo());
    EXPECT_TRUE(plain.connected()) << describe(plain.connectDiagnostics());
}

TEST_F(OdbcConformance, ServesTds72To74AndRefusesOlderClientsClearly)
{
    const std::u16string batch = u"select N'枫岭' -- 7.x";
    server.backend().onBatch(batch, {Reply::rows({{u"v", {TypeId::NVarChar, 4}}}, {{u"枫岭"}})});
    for (const std::u16string version : {u"7.2", u"7.3", u"7.4"}) {
        SCOPED_TRACE(utf16ToUtf8(version));
        // The connection string names the version last, so it wins over the default 7.4.
        OdbcConnection connection(connectTo(u"master", u"TDS_Version=" + version + u";"));
        ASSERT_TRUE(connection.connected()) << describe(connection.connectDiagnostics());
        OdbcStatement statement(connection);
        ASSERT_TRUE(SQL_SUCCEEDED(statement.execute(batch))) << describe(statement.diagnostics());
        Rows rows = statement.fetchAll();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], u"枫岭");
        EXPECT_EQ(server.backend().batches().back(), batch);
    }
    OdbcConnection old(connectTo(u"master", u"TDS_Version=7.1;"));
    EXPECT_FALSE(old.connected());
    EXPECT_TRUE(hasNative(old.connectDiagnostics(), 50000, u"tdslite speaks TDS 7.2 to 7.4"))
        << describe(old.connectDiagnostics());
}

TEST_F(OdbcConformance, UseAndInfoMessagesReachTheClientWithoutFailingTheStatement)
{
    server.backend().onBatch(u"use [BS松溪商城]", {Reply::useDatabase(u"BS松溪商城")});
    server.backend().onBatch(u"print", {Reply::info(50000, u"注意: 车牌为空", 2), Reply::done()});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    SQLRETURN rc = statement.execute(u"use [BS松溪商城]");
    EXPECT_TRUE(rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) << rc;
    // The wire adds the INFO to the backend's database change, once.
    auto useDiagnostics = statement.diagnostics();
    EXPECT_EQ(std::ranges::count_if(useDiagnostics,
                                    [](const Diagnostic &d) { return d.nativeError == 5701; }),
              1)
        << describe(useDiagnostics);
    EXPECT_TRUE(hasNative(useDiagnostics, 5701, u"Changed database context to 'BS松溪商城'."));

    SQLWCHAR name[64] = {};
    SQLINTEGER length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttrW(connection.handle(), SQL_ATTR_CURRENT_CATALOG,
                                                 name, sizeof name, &length)));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name)), u"BS松溪商城");

    OdbcStatement print(connection);
    EXPECT_NE(print.execute(u"print"), SQL_ERROR);
    auto diagnostics = print.diagnostics();
    EXPECT_TRUE(hasNative(diagnostics, 50000, u"注意: 车牌为空")) << describe(diagnostics);
}

TEST_F(OdbcConformance, StopEndsAHangingBatchAndClosesItsSession)
{
    server.backend().onBatch(u"waitfor delay '01:00'", {Reply::hangUntilCancelled()});
    OdbcConnection connection(connectTo());
    ASSERT_TRUE(connection.connected());
    OdbcStatement statement(connection);
    auto running = std::async(std::launch::async,
                              [&] { return statement.execute(u"waitfor delay '01:00'"); });
    ASSERT_TRUE(server.backend().waitForBatches(1, 10s));

    server.server().stop();
    EXPECT_EQ(server.backend().openSessionCount(), 0u);
    EXPECT_EQ(server.backend().cancelledBatchCount(), 1u);
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.get(), SQL_ERROR);
}

} // namespace
