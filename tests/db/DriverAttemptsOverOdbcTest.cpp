// The driver attempts through the real driver manager, with a driver registry of the test's
// own: Microsoft's driver names served by a stub driver that fails the way those drivers fail
// (stubdriver/StubDriver.cpp), one Microsoft name whose library is missing, and FreeTDS as the
// attempt that works, against tdslite.
//
// The driver manager reads the registry once, so main() below points ODBCSYSINI at it before
// any ODBC call; these tests run in a process of their own.

#include "LoopbackRelay.h"
#include "db/Drivers.h"
#include "db/OpenThroughAttempts.h"
#include "db/SessionEncryption.h"
#include "migration/link/ConnectionString.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"

#include <server/ScriptedBackend.h>
#include <server/Server.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qkq::db {
namespace {

using tdslite::scripted::Reply;
using testing_support::ScriptedServer;

// The registry: ODBC Driver 18, Native Client 11.0 and "SQL Server" are the stub; ODBC Driver
// 17 is registered with a library that does not exist; Native Client 10.0 is not registered.
void writeRegistry(const QString &directory)
{
    const QString stub = QStringLiteral(QKQ_STUB_DRIVER_PATH);
    QFile file(directory + QStringLiteral("/odbcinst.ini"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    const auto entry = [&](const QString &name, const QString &library) {
        file.write(QStringLiteral("[%1]\nDriver=%2\n\n").arg(name, library).toUtf8());
    };
    entry(driver18, stub);
    entry(driver17, directory + QStringLiteral("/missing/libmsodbcsql-17.so"));
    entry(nativeClient11, stub);
    entry(legacySqlServer, stub);
    entry(freeTds, QStringLiteral("libtdsodbc.so"));
    QFile(directory + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly);
}

// The stub's answers for one test, and the connection strings it was given.
class StubDriver
{
public:
    explicit StubDriver(const char *answers) : log_(directory_.filePath(QStringLiteral("log")))
    {
        ::setenv("QKQ_STUB_ANSWERS", answers, 1);
        ::setenv("QKQ_STUB_LOG", log_.toLocal8Bit().constData(), 1);
    }
    ~StubDriver()
    {
        ::unsetenv("QKQ_STUB_ANSWERS");
        ::unsetenv("QKQ_STUB_LOG");
    }

    QStringList calls() const
    {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir directory_;
    QString log_;
};

QString attemptsText(const AttemptsFailed &failure)
{
    return failure.attemptLines().join(u'\n');
}

class OverOdbc : public ::testing::Test
{
protected:
    OverOdbc() { server.backend().addDatabase(u"BS"); }

    AttemptPlan automaticPlan(bool trust = true) const
    {
        return attemptPlan(QString(), trust, installedOdbcDrivers());
    }

    OdbcStringFor stringsFor(const QString &password, const QString &database = "BS",
                             std::optional<quint16> port = {}) const
    {
        const QString address = QStringLiteral("127.0.0.1,%1").arg(port.value_or(server.port()));
        return [=](const DriverAttempt &attempt) {
            return odbcConnectionString(attempt, {address, "sa", password, database});
        };
    }

    // Walks the plan and returns the failure, or fails the test when a connection opens.
    AttemptsFailed failureOf(const AttemptPlan &plan, const OdbcStringFor &strings,
                             int loginTimeout = 5)
    {
        try {
            openThroughAttempts(connection, plan, strings, loginTimeout);
        } catch (const AttemptsFailed &failure) {
            EXPECT_FALSE(connection.isOpen());
            return failure;
        }
        ADD_FAILURE() << "a connection opened";
        return AttemptsFailed({}, {});
    }

    ScriptedServer server;
    Connection connection;
};

TEST_F(OverOdbc, TheManagerListsTheTestsRegistry)
{
    EXPECT_EQ(installedOdbcDrivers(),
              QStringList({driver18, driver17, nativeClient11, legacySqlServer, freeTds}));
}

struct CuredCase
{
    const char *name;
    const char *answers; // for the stub's attempts in order
    friend void PrintTo(const CuredCase &c, std::ostream *out) { *out << c.name; }
};

class Cured : public OverOdbc, public ::testing::WithParamInterface<CuredCase>
{
};

// Every curable failure moves on: the Microsoft names in order, each with its encryption, the
// missing library skipped, and FreeTDS connects and is named.
TEST_P(Cured, EveryAttemptIsMadeInOrderAndFreeTdsConnects)
{
    StubDriver stub(GetParam().answers);
    server.backend().onBatch(u"SELECT encrypt_option FROM sys.dm_exec_connections "
                             u"WHERE session_id = @@SPID",
                             {Reply::rows({{u"", {tdslite::TypeId::NVarChar, 10}}}, {{u"FALSE"}})});

    const DriverAttempt used
        = openThroughAttempts(connection, automaticPlan(), stringsFor(server.password()), 5);

    EXPECT_EQ(used, (DriverAttempt {freeTds, Encryption::NotRequired, true}));
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(sessionEncryption(connection), SessionEncryption::NotEncrypted);

    const QStringList calls = stub.calls();
    ASSERT_EQ(calls.size(), 4) << calls.join(u'\n').toStdString();
    EXPECT_TRUE(calls[0].startsWith("DRIVER={" + driver18 + "}"));
    EXPECT_TRUE(calls[0].endsWith("Encrypt=yes;TrustServerCertificate=yes;"));
    EXPECT_TRUE(calls[1].startsWith("DRIVER={" + driver18 + "}"));
    EXPECT_TRUE(calls[1].endsWith("Encrypt=optional;TrustServerCertificate=yes;"));
    EXPECT_TRUE(calls[2].startsWith("DRIVER={" + nativeClient11 + "}"));
    EXPECT_TRUE(calls[2].endsWith("Encrypt=no;TrustServerCertificate=yes;"));
    EXPECT_TRUE(calls[3].startsWith("DRIVER={" + legacySqlServer + "}"));
    EXPECT_TRUE(calls[3].endsWith("DATABASE={BS};"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Cured,
    ::testing::Values(CuredCase {"OpenSslAndEncryption", "tls,tls,no-encryption,reset"},
                      CuredCase {"SchannelInChinese",
                                 "untrusted-zh,untrusted-zh,no-encryption-zh,old-tls"},
                      CuredCase {"Schannel", "untrusted,old-tls,untrusted,no-encryption"}),
    [](const ::testing::TestParamInfo<CuredCase> &info) { return std::string(info.param.name); });

struct StopCase
{
    const char *name;
    const char *answer;
    QStringList lines;
    friend void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }
};

class Stopped : public OverOdbc, public ::testing::WithParamInterface<StopCase>
{
};

// A failure no other driver cures ends the attempts at once, with every record of it. The
// records come in the order the driver manager hands them over: unixODBC ranks them by state
// (HYT00 before 08001), so only the set is compared.
TEST_P(Stopped, AtTheFirstAttemptWithEveryRecord)
{
    StubDriver stub(GetParam().answer);
    const AttemptsFailed failure = failureOf(automaticPlan(), stringsFor("pw"));

    EXPECT_EQ(stub.calls().size(), 1);
    ASSERT_EQ(failure.attempts().size(), 1u);
    EXPECT_EQ(failure.attempts().front().attempt.driver, driver18);
    QStringList shown = failure.recordLines();
    QStringList expected = GetParam().lines;
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(failure.message(), failure.attempts().front().error.message());
}

const QString network = QStringLiteral(
    "A network-related or instance-specific error has occurred while establishing a connection "
    "to SQL Server. Server is not found or not accessible. Check if instance name is correct and "
    "if SQL Server is configured to allow remote connections.");

INSTANTIATE_TEST_SUITE_P(
    Answers, Stopped,
    ::testing::Values(
        StopCase {"LoginFailed", "login", {"[28000] (18456) Login failed for user 'sa'."}},
        StopCase {"LoginFailedInChinese",
                  "login-zh",
                  {QStringLiteral("[28000] (18456) 用户 'sa' 登录失败。")}},
        StopCase {"DatabaseMissing",
                  "database",
                  {"[42000] (4060) Cannot open database \"BS\" requested by the login. The login "
                   "failed.",
                   "[28000] (18456) Login failed for user 'sa'."}},
        StopCase {"DatabaseMissingInChinese",
                  "database-zh",
                  {QStringLiteral("[42000] (4060) 无法打开登录所请求的数据库 \"BS\"。登录失败。"),
                   QStringLiteral("[28000] (18456) 用户 'sa' 登录失败。")}},
        StopCase {"HostNotFound",
                  "not-found",
                  {"[08001] (11001) TCP Provider: No such host is known.",
                   "[HYT00] (0) Login timeout expired", "[08001] (11001) " + network}},
        StopCase {"Refused",
                  "refused",
                  {"[08001] (10061) TCP Provider: No connection could be made because the target "
                   "machine actively refused it.",
                   "[HYT00] (0) Login timeout expired", "[08001] (10061) " + network}},
        StopCase {"LoginTimeout",
                  "timeout",
                  {"[HYT00] (0) Login timeout expired",
                   "[08001] (258) TCP Provider: Timeout error [258]."}}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST_F(OverOdbc, HostNotFoundInChineseStopsToo)
{
    StubDriver stub("not-found-zh");
    const AttemptsFailed failure = failureOf(automaticPlan(), stringsFor("pw"));
    EXPECT_EQ(stub.calls().size(), 1);
    EXPECT_TRUE(failure.recordLines().contains(
        QStringLiteral("[08001] (11001) TCP 提供程序: 不知道这样的主机。")))
        << failure.recordLines().join(u'\n').toStdString();
}

// A driver named in the settings file is the one attempt, whatever its failure.
TEST_F(OverOdbc, NamedDriverIsOneAttemptEvenWhereAnotherCouldCure)
{
    StubDriver stub("tls");
    const AttemptsFailed failure
        = failureOf(attemptPlan(driver18, true, installedOdbcDrivers()), stringsFor("pw"));
    EXPECT_EQ(stub.calls().size(), 1);
    ASSERT_EQ(failure.attempts().size(), 1u);
    EXPECT_EQ(failure.nativeError(), -1);
}

// The wrong password costs one login per database at the server, however many drivers were
// tried before, and the server's text is what the operator reads.
TEST_F(OverOdbc, WrongPasswordCostsOneLoginPerDatabase)
{
    server.backend().addDatabase(u"CS");
    qkq::testing::CountingRelay relay(server.port());
    StubDriver stub("tls");

    const QString wrong = server.password() + u'x';
    const AttemptsFailed first = failureOf(automaticPlan(), stringsFor(wrong, "BS", relay.port()));
    EXPECT_EQ(relay.accepted(), 1);
    const AttemptsFailed second = failureOf(automaticPlan(), stringsFor(wrong, "CS", relay.port()));
    EXPECT_EQ(relay.accepted(), 2);

    EXPECT_EQ(second.message(), QStringLiteral("Login failed for user 'sa'."));
    EXPECT_EQ(second.nativeError(), 18456);
    // D18 twice, D17 (library missing), Native Client 11.0, "SQL Server", FreeTDS.
    ASSERT_EQ(first.attempts().size(), 6u) << attemptsText(first).toStdString();
    const FailedAttempt &missing = first.attempts()[2];
    EXPECT_EQ(missing.attempt.driver, driver17);
    EXPECT_EQ(missing.error.sqlState(), QStringLiteral("01000"));
    EXPECT_EQ(first.attempts().back().attempt.driver, freeTds);

    const QStringList lines = first.attemptLines();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(
        driver18 + QStringLiteral("，强制加密，不校验服务器证书：[08001] (-1) SSL Provider:")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[5].startsWith(freeTds + QStringLiteral("，不强制加密：")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("(18456) Login failed for user 'sa'.")));
    EXPECT_EQ(lines[6], nativeClient10 + QStringLiteral("：未安装，未尝试"));
}

TEST_F(OverOdbc, MissingDatabaseShowsTheServersText)
{
    const AttemptsFailed failure
        = failureOf(attemptPlan(freeTds, true, {}), stringsFor(server.password(), "NoSuchDb"));
    bool found = false;
    for (const Diagnostic &record : failure.records())
        found = found || (record.nativeError == 4060 && record.message.contains("NoSuchDb"));
    EXPECT_TRUE(found) << failure.recordLines().join(u'\n').toStdString();
}

// A port that accepts and never answers ends after the login time-out, not before and not
// much after, with the driver's time-out text.
TEST_F(OverOdbc, SilentPortEndsAfterTheLoginTimeout)
{
    qkq::testing::LoopbackPort silent(qkq::testing::LoopbackPort::Kind::Silent);
    StubDriver stub("tls");
    QElapsedTimer clock;
    clock.start();
    const AttemptsFailed failure
        = failureOf(automaticPlan(), stringsFor("pw", "BS", silent.port()), 2);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 1500);
    EXPECT_LT(elapsed, 12000);
    EXPECT_EQ(failure.attempts().back().attempt.driver, freeTds);
    EXPECT_EQ(failure.sqlState(), QStringLiteral("HYT00"))
        << failure.recordLines().join(u'\n').toStdString();
}

// Whatever a driver echoes, no failure text holds the password.
TEST_F(OverOdbc, NoFailureTextHoldsThePassword)
{
    StubDriver stub("echo");
    const QString password = QStringLiteral("Pw;x}y秘9");
    const AttemptsFailed failure
        = failureOf(attemptPlan(driver18, true, {}), [&](const DriverAttempt &attempt) {
              return odbcConnectionString(attempt, {"127.0.0.1", "sa", password, "BS"});
          });
    ASSERT_EQ(stub.calls().size(), 1);
    ASSERT_TRUE(stub.calls().first().contains(QStringLiteral("PWD={Pw;x}}y秘9}")));
    const QString shown = attemptsText(failure) + failure.recordLines().join(u'\n')
        + QString::fromStdString(failure.what());
    EXPECT_TRUE(shown.contains(QStringLiteral("Cannot connect using:"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("x}y秘9"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("x}}y秘9"))) << shown.toStdString();
}

struct AddressCase
{
    const char *name;
    QString address; // %1: the server's port
    friend void PrintTo(const AddressCase &c, std::ostream *out) { *out << c.name; }
};

class Address : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(Address, ReachesTheServerThroughFreeTds)
{
    ScriptedServer server;
    server.backend().addDatabase(u"BS");
    Connection connection;
    const QString address = GetParam().address.arg(server.port());
    openThroughAttempts(
        connection, attemptPlan(freeTds, true, {}),
        [&](const DriverAttempt &attempt) {
            return odbcConnectionString(attempt, {address, "sa", server.password(), "BS"});
        },
        5);
    EXPECT_TRUE(connection.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Address,
    ::testing::Values(AddressCase {"HostCommaPort", "127.0.0.1,%1"},
                      AddressCase {"TcpPrefix", "tcp:127.0.0.1,%1"},
                      AddressCase {"TcpPrefixWithSpaceBeforePort", "TCP:127.0.0.1, %1"}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return std::string(info.param.name); });

// A plain host is SQL Server's default instance on 1433.
TEST(AddressHostAlone, ReachesTheDefaultPort)
{
    tdslite::scripted::ScriptedBackend backend;
    backend.addDatabase(u"BS");
    const QString password = testing_support::randomPassword();
    tdslite::Server server(backend, {u"sa", password.toStdU16String(), 1433});
    try {
        server.start();
    } catch (const std::runtime_error &) {
        GTEST_SKIP() << "port 1433 is taken on this machine";
    }
    Connection connection;
    openThroughAttempts(
        connection, attemptPlan(freeTds, true, {}),
        [&](const DriverAttempt &attempt) {
            return odbcConnectionString(attempt, {"127.0.0.1", "sa", password, "BS"});
        },
        5);
    EXPECT_TRUE(connection.isOpen());
}

// host\instance: FreeTDS asks the browser service for the instance's port.
TEST(AddressNamedInstance, IsFoundThroughTheBrowser)
{
    ScriptedServer server;
    server.backend().addDatabase(u"BS");
    qkq::testing::InstanceBrowser browser("PARK", server.port());
    if (!browser.bound())
        GTEST_SKIP() << "UDP port 1434 is taken on this machine";
    for (const QString &address :
         {QStringLiteral("127.0.0.1\\PARK"), QStringLiteral("tcp:127.0.0.1\\PARK")}) {
        Connection connection;
        openThroughAttempts(
            connection, attemptPlan(freeTds, true, {}),
            [&](const DriverAttempt &attempt) {
                return odbcConnectionString(attempt, {address, "sa", server.password(), "BS"});
            },
            5);
        EXPECT_TRUE(connection.isOpen()) << address.toStdString();
    }
    EXPECT_GE(browser.questions(), 2);
}

} // namespace
} // namespace qkq::db

int main(int argc, char **argv)
{
    QTemporaryDir registry;
    qkq::db::writeRegistry(registry.path());
    ::setenv("ODBCSYSINI", registry.path().toLocal8Bit().constData(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", (registry.path() + QStringLiteral("/odbc.ini")).toLocal8Bit().constData(),
             1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
