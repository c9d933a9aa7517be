// The built program's headless mode against a server in this process: the question, after the
// check, with no one to answer it, and the two connection failures, each with its exit status.

#include "migration/catalogue/StandardCatalogue.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using qkq::testing_support::ScriptedServer;

namespace {

const QString sourceName = QStringLiteral("velquorYKT枫岭新城0329");
const QString targetName = QStringLiteral("BS松溪商城");

struct ServerCase
{
    const char *name;
    bool rightPassword;
    QString targetDb;
    QStringList extra;
    int status;
    QStringList lastLines; // the output's last lines: a connection failure's reasons follow it
};

void PrintTo(const ServerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProgramOnScriptedServer : public ::testing::TestWithParam<ServerCase>
{
protected:
    ProgramOnScriptedServer()
    {
        server.backend().addDatabase(sourceName.toStdU16String());
        server.backend().addDatabase(targetName.toStdU16String());
        // The check before the question finds the tables it reads; its other queries get the
        // server's refusal and leave it unable to tell, which is no error.
        server.answerCatalogueQuery(qkq::standardCatalogue());
    }

    ScriptedServer server;
};

} // namespace

TEST_P(ProgramOnScriptedServer, EndsWithItsExitStatusAndChangesNothing)
{
    const ServerCase &c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"),
                       c.rightPassword ? server.password() : server.password() + u'x');
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QKQ_PROGRAM),
                  QStringList {"--headless", "--server",
                               QStringLiteral("127.0.0.1,%1").arg(server.port()), "--user", "sa",
                               "--source-db", sourceName, "--target-db", c.targetDb, "--categories",
                               "areas"}
                      + c.extra);
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(60000));

    const QStringList lines
        = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(program.exitCode(), c.status) << lines.join(u'\n').toStdString();
    ASSERT_GE(lines.size(), c.lastLines.size());
    EXPECT_EQ(lines.mid(lines.size() - c.lastLines.size()), c.lastLines)
        << lines.join(u'\n').toStdString();
    // The check and the confirmation's words on the backup read; nothing deletes or writes.
    for (const QString &batch : server.batches())
        EXPECT_FALSE(
            batch.contains(QStringLiteral("delete from"), Qt::CaseInsensitive)
            || batch.contains(QStringLiteral("insert into"), Qt::CaseInsensitive)
            || batch.trimmed().startsWith(QStringLiteral("BACKUP DATABASE"), Qt::CaseInsensitive))
            << batch.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Headless, ProgramOnScriptedServer,
    ::testing::Values(
        ServerCase {"NoYesAndNoTerminalCancels",
                    true,
                    targetName,
                    {},
                    3,
                    {QStringLiteral("Cancel (no terminal to answer on and no --yes)")}},
        // Every record the driver returned, in its order, under the fixed text.
        ServerCase {"WrongPassword",
                    false,
                    targetName,
                    {"--yes"},
                    2,
                    {QStringLiteral("连接CS数据库失败"),
                     QStringLiteral("[42000] (18456) Login failed for user 'sa'."),
                     QStringLiteral("[08001] (0) Unable to connect to data source")}},
        ServerCase {"UnknownTargetDatabase",
                    true,
                    QStringLiteral("NoSuchTarget"),
                    {"--yes"},
                    2,
                    {QStringLiteral("连接BS数据库失败"),
                     QStringLiteral("[42000] (18456) Login failed for user 'sa'."),
                     QStringLiteral("[42000] (4060) Cannot open database \"NoSuchTarget\" "
                                    "requested by the login. The login failed."),
                     QStringLiteral("[08001] (0) Unable to connect to data source")}}),
    [](const auto &info) { return std::string(info.param.name); });
