/*
 * Runs the program under test as a child process and collects what it prints. The constructor
 * starts it at once, with the password and logging rules in its environment and both output
 * channels merged. waitForOutput and finish append to the same buffer, so text read while waiting
 * is kept in the final result. interrupt can come between them, and the destructor kills any
 * process still running.
 */
#include "HeadlessProgram.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <csignal>

namespace qkq::testing_reliability {

QStringList headlessArguments(const QString &server, const QString &user, const QString &sourceDb,
                              const QString &targetDb)
{
    return {"--headless", "--server",    server,   "--user",       user,  "--source-db",
            sourceDb,     "--target-db", targetDb, "--categories", "all", "--yes"};
}

HeadlessProgram::HeadlessProgram(const QStringList &arguments, const QString &password,
                                 const QString &program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), password);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qkq.migration.*.debug=false"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList withRecord = arguments;
    // Only a headless run gets --record, pointed at the temporary directory; other argument lists
    // pass through unchanged.
    if (arguments.contains(QStringLiteral("--headless")))
        withRecord << QStringLiteral("--record") << records_.path();
    process_.start(program, withRecord);
    // With stdin closed, a read of standard input in the child sees end of file instead of
    // blocking.
    process_.closeWriteChannel();
}

HeadlessProgram::~HeadlessProgram()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10'000);
    }
}

bool HeadlessProgram::waitForOutput(const QString &text, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // The buffer is checked first, so text already collected returns true without waiting. Polling
    // in 50 ms steps lets the time limit and the process's end be noticed between reads.
    while (!output_.contains(text)) {
        if (process_.state() == QProcess::NotRunning || clock.elapsed() > limitMs)
            return false;
        process_.waitForReadyRead(50);
        output_ += QString::fromUtf8(process_.readAll());
    }
    return true;
}

void HeadlessProgram::interrupt()
{
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGINT);
}

HeadlessResult HeadlessProgram::finish(int limitMs)
{
    HeadlessResult result;
    // A process that has already ended counts as finished without any wait.
    result.finished = process_.state() == QProcess::NotRunning || process_.waitForFinished(limitMs);
    if (!result.finished) {
        process_.kill();
        process_.waitForFinished(10'000);
    }
    output_ += QString::fromUtf8(process_.readAll());
    // A crash or a kill gives -1, so a hang killed above reports exitCode -1 with finished false.
    result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    result.output = output_;
    return result;
}

HeadlessResult runHeadless(const QStringList &arguments, const QString &password, int limitMs)
{
    HeadlessProgram program(arguments, password);
    return program.finish(limitMs);
}

} // namespace qkq::testing_reliability
