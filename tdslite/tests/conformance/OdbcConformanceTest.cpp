// The FreeTDS ODBC driver, called through unixODBC's wide functions, against the server.

#include "support/OdbcClient.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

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
        out += d.sqlState + " " + std::to_string(d.nativeError) + " " + toUtf8(d.message) + "\n";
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

} // namespace
