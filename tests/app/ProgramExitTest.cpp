// The built program started as an operator's script would start it: arguments, environment, no
// terminal on standard input, and the exit status that comes back.

#include "tests/support/LoopbackPort.h"
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct Finished
{
    int status;
    QString out;
    QString err;
};

Finished runProgram(const QStringList &arguments, const std::optional<QString> &password)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QIANKUQIAO_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), *password);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QKQ_PROGRAM), arguments);
    program.closeWriteChannel();
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

QStringList headless(const QString &server, const QString &categories)
{
    return {"--headless",
            "--server",
            server,
            "--user",
            "sa",
            "--source-db",
            "velquorYKT枫岭新城0329",
            "--target-db",
            "BS松溪商城",
            "--categories",
            categories};
}

} // namespace

TEST(ProgramExit, HelpExplainsAndSucceeds)
{
    const Finished run = runProgram({"--help"}, std::nullopt);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("--categories")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("QIANKUQIAO_PASSWORD")));
}

TEST(ProgramExit, BadCommandLinesAreUsageErrors)
{
    const QStringList cases[] = {
        {"--headless"},
        headless("127.0.0.1", "personnel,nonsense"),
        headless("127.0.0.1", "all") << "--password"
                                     << "secret",
        QStringList(headless("127.0.0.1", "all")).mid(1),
    };
    for (const QStringList &arguments : cases) {
        const Finished run = runProgram(arguments, QStringLiteral("pw"));
        EXPECT_EQ(run.status, 64) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--help"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("secret")));
    }
}

TEST(ProgramExit, NoPasswordAndNoTerminalIsAUsageError)
{
    qkq::testing::LoopbackPort closed;
    const Finished run
        = runProgram(headless(QStringLiteral("127.0.0.1,%1").arg(closed.port()), "all") << "--yes",
                     std::nullopt);
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(run.err.contains(QStringLiteral("QIANKUQIAO_PASSWORD")));
}

TEST(ProgramExit, UnreachableServerIsAConnectionFailure)
{
    qkq::testing::LoopbackPort closed;
    const Finished run
        = runProgram(headless(QStringLiteral("127.0.0.1,%1").arg(closed.port()), "all") << "--yes",
                     QStringLiteral("pw"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("连接CS数据库失败"));
}
