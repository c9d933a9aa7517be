// The built program started as an operator's script would start it: arguments, environment, no
// terminal on standard input, and the exit status that comes back.

#include "tests/support/LoopbackPort.h"
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Finished
{
    int status;
    QString out;
    QString err;
};

Finished runProgram(const QStringList &arguments, const std::optional<QString> &password,
                    const QString &program = QStringLiteral(QKQ_PROGRAM))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QIANKUQIAO_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), *password);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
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

// The window program decides before any window: a headless option without --headless is said on
// standard error, and --help is the headless mode's.
TEST(ProgramExit, WindowProgramTakesHeadlessOnlyWithHeadless)
{
    const QString windowProgram = QStringLiteral(QKQ_PROGRAM_DIR "/qiankuqiao-window");
    const Finished usage
        = runProgram({"--server", "127.0.0.1", "--yes"}, QStringLiteral("pw"), windowProgram);
    EXPECT_EQ(usage.status, 64);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("--yes needs --headless")))
        << usage.err.toStdString();
    const Finished help = runProgram({"--help"}, std::nullopt, windowProgram);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--categories")));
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
    const QStringList lines = run.out.trimmed().split(u'\n');
    ASSERT_GE(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines.constFirst(), QStringLiteral("连接CS数据库失败"));
    // The driver's own reason follows, with its SQLSTATE.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("[08"))) << run.out.toStdString();
}

// Ctrl-C while a login waits on a server that never answers: the job ends at once as cancelled
// (exit status 3), for a run and for each read-only job alike, without waiting out the login
// time-out and without the signal ending the process.
TEST(ProgramExit, CtrlCDuringTheLoginCancels)
{
    const struct
    {
        const char *option;
        QString last;
    } jobs[] = {{"--yes", QStringLiteral("导入已取消")},
                {"--check", QStringLiteral("检查已取消")},
                {"--print-sql", QStringLiteral("已取消")}};
    for (const auto &job : jobs) {
        qkq::testing::LoopbackPort silent(qkq::testing::LoopbackPort::Kind::Silent);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), QStringLiteral("pw"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QKQ_PROGRAM),
                      headless(QStringLiteral("127.0.0.1,%1").arg(silent.port()), "in-lot")
                          << job.option);
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForStarted());
        // Well into the login, which the settings give 15 s.
        EXPECT_FALSE(program.waitForFinished(1500)) << job.option;
        ::kill(pid_t(program.processId()), SIGINT);
        ASSERT_TRUE(program.waitForFinished(10000)) << job.option;
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << job.option;
        EXPECT_EQ(program.exitCode(), 3) << job.option << out.toStdString();
        EXPECT_TRUE(out.trimmed().endsWith(job.last)) << job.option << out.toStdString();
    }
}
