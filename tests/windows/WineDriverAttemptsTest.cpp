// The Windows program's choice of driver under wine, whose ODBC hands every call to this
// machine's driver manager: a registry of the test's own lists Microsoft's driver names, served
// by the stub driver that refuses with those drivers' diagnostic records, but for one whose
// library is missing and, where a case lets the last attempt connect, "SQL Server" (the driver
// every Windows has) served by FreeTDS: the tool gives that driver no keyword FreeTDS lacks. The
// settings file names no driver, so the program walks its list as on a Windows PC: which drivers
// it tries, with which encryption, where it stops, and what it says.

#include "HeadlessArguments.h"
#include "WineProgram.h"
#include "db/DriverAttempts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qkq;
using namespace qkq::testing_categories;
using namespace qkq::testing_windows;

namespace {

// The unzipped package again, with its settings file's Driver= left empty as shipped.
QString packageWithoutDriver(const QString &folder)
{
    const std::filesystem::path copy = folder.toStdString();
    std::filesystem::copy(QStringLiteral(QKQ_WINDOWS_PROGRAM_DIR).toStdString(), copy,
                          std::filesystem::copy_options::recursive);
    QFile settings(QDir(folder).filePath(QStringLiteral("qiankuqiao.ini")));
    if (!settings.open(QIODevice::ReadWrite))
        return {};
    QByteArray text = settings.readAll();
    text.replace("\nDriver=FreeTDS\r\n", "\nDriver=\r\n");
    settings.resize(0);
    settings.write(text);
    return folder;
}

void writeRegistry(const QString &folder, bool legacyConnects)
{
    QFile registry(QDir(folder).filePath(QStringLiteral("odbcinst.ini")));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    const auto entry = [&](const QString &name, const QString &library) {
        registry.write(QStringLiteral("[%1]\nDriver=%2\n\n").arg(name, library).toUtf8());
    };
    const QString stub = QStringLiteral(QKQ_STUB_DRIVER_PATH);
    entry(db::driver18, stub);
    entry(db::driver17, QDir(folder).filePath(QStringLiteral("missing/libmsodbcsql-17.so")));
    entry(db::nativeClient11, stub);
    entry(db::legacySqlServer, legacyConnects ? QStringLiteral("libtdsodbc.so") : stub);
    QFile(QDir(folder).filePath(QStringLiteral("odbc.ini"))).open(QIODevice::WriteOnly);
}

struct AttemptsCase
{
    const char *name;
    const char *answers; // the stub's, for its calls in order
    bool legacyConnects;
    // Each call's DRIVER and encryption keywords, in order.
    std::vector<std::pair<QString, QString>> calls;
    std::vector<const char16_t *> says;
    friend void PrintTo(const AttemptsCase &c, std::ostream *out) { *out << c.name; }
};

class WindowsDriverAttempts : public testing::TestWithParam<AttemptsCase>
{
};

TEST_P(WindowsDriverAttempts, AsOnAWindowsPc)
{
    const AttemptsCase &c = GetParam();
    const QTemporaryDir scratch;
    const QString program = packageWithoutDriver(scratch.filePath(QStringLiteral("qiankuqiao")));
    ASSERT_FALSE(program.isEmpty());
    const QString registry = scratch.filePath(QStringLiteral("registry"));
    ASSERT_TRUE(QDir().mkpath(registry));
    writeRegistry(registry, c.legacyConnects);
    const QString stubLog = scratch.filePath(QStringLiteral("stub.log"));

    QProcessEnvironment odbc;
    odbc.insert(QStringLiteral("ODBCSYSINI"), registry);
    odbc.insert(QStringLiteral("ODBCINSTINI"), QStringLiteral("odbcinst.ini"));
    odbc.insert(QStringLiteral("QKQ_STUB_ANSWERS"), QString::fromLatin1(c.answers));
    odbc.insert(QStringLiteral("QKQ_STUB_LOG"), stubLog);

    CategoryRunFixture fixture(sourceDatabase, targetDatabase);
    const std::vector<Rows> before = fixture.targetSnapshot();
    const QString password = fixture.server.password();
    const Finished run = runUnderWine(
        QStringLiteral("qiankuqiao.com"),
        headlessArguments(fixture, QStringLiteral("areas")) << QStringLiteral("--yes"), password,
        program, odbc);
    const QString shown = run.out + run.err;
    ASSERT_TRUE(run.exited) << shown.toStdString();
    for (const char16_t *text : c.says)
        EXPECT_TRUE(shown.contains(QString::fromUtf16(text))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(password)) << shown.toStdString();
    if (c.legacyConnects) {
        EXPECT_EQ(run.status, 0) << shown.toStdString();
        // Found once, the driver serves the second database too.
        EXPECT_EQ(shown.count(QStringLiteral("：驱动 SQL Server（不强制加密）")), 2)
            << shown.toStdString();
        EXPECT_EQ(fixture.target.count("Park_AreaParams"), fixture.source.count("Park_AreaParams"));
    } else {
        EXPECT_EQ(run.status, 2) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("连接CS数据库失败\n"))) << shown.toStdString();
        EXPECT_EQ(fixture.targetSnapshot(), before);
    }

    QFile log(stubLog);
    const QStringList calls = log.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
        : QStringList();
    ASSERT_EQ(calls.size(), qsizetype(c.calls.size())) << calls.join(u'\n').toStdString();
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        const QString &call = calls[qsizetype(i)];
        EXPECT_TRUE(call.startsWith(QStringLiteral("DRIVER={%1};").arg(c.calls[i].first)))
            << call.toStdString();
        EXPECT_TRUE(call.endsWith(c.calls[i].second)) << call.toStdString();
    }
}

const std::pair<QString, QString> encrypted18 {db::driver18,
                                               "Encrypt=yes;TrustServerCertificate=yes;"};
const std::pair<QString, QString> optional18 {db::driver18,
                                              "Encrypt=optional;TrustServerCertificate=yes;"};
const std::pair<QString, QString> nativeClient {db::nativeClient11,
                                                "Encrypt=no;TrustServerCertificate=yes;"};
const std::pair<QString, QString> legacy {db::legacySqlServer, "DATABASE={velquorYKT枫岭新城0329};"};

INSTANTIATE_TEST_SUITE_P(
    ThroughWine, WindowsDriverAttempts,
    testing::Values(
        // Every failure is one another driver may cure: Driver 18 encrypted and then optional,
        // 17 not loadable, Native Client 11.0, "SQL Server". Each attempt is one line, and since
        // each driver that loaded failed at the secure channel, no other driver would help.
        AttemptsCase {"EachCurableFailureMovesOn",
                      "tls,tls,no-encryption,old-tls",
                      false,
                      {encrypted18, optional18, nativeClient, legacy},
                      {u"ODBC Driver 18 for SQL Server，强制加密，不校验服务器证书：[08001] (-1) "
                       u"SSL Provider:",
                       u"ODBC Driver 18 for SQL Server，不强制加密：",
                       u"ODBC Driver 17 for SQL Server，不强制加密：[01000] (0) Can't open lib",
                       u"SQL Server Native Client 11.0，不强制加密：[08001] (21) Encryption not "
                       u"supported on the client.",
                       u"SQL Server，不强制加密：[08001] (-2146893007) SSL Provider: The client "
                       u"and server cannot communicate",
                       u"SQL Server Native Client 10.0：未安装，未尝试",
                       u"所有驱动都未能与服务器建立加密通道"}},
        // The same failures, with texts the driver translated: classified by number, and the
        // last driver connects.
        AttemptsCase {"OnToTheDriverThatConnects",
                      "untrusted-zh,untrusted-zh,no-encryption-zh",
                      true,
                      {encrypted18, optional18, nativeClient},
                      {u"导入完成"}},
        // The server's answer whatever the driver: one login only, and its own words.
        AttemptsCase {"WrongPasswordStopsAtOnce",
                      "login",
                      false,
                      {encrypted18},
                      {u"[28000] (18456) Login failed for user 'sa'."}},
        AttemptsCase {"ServerNotFoundStopsAtOnce",
                      "not-found-zh",
                      false,
                      {encrypted18},
                      {u"[08001] (11001) TCP 提供程序: 不知道这样的主机。"}}),
    [](const testing::TestParamInfo<AttemptsCase> &info) { return std::string(info.param.name); });

} // namespace
