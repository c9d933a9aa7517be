#include "Headless.h"

#include "HeadlessCheck.h"
#include "HeadlessOperator.h"
#include "HeadlessOptions.h"
#include "Interrupts.h"
#include "migration/Connections.h"
#include "migration/RunWorker.h"
#include "migration/catalogue/StandardCatalogue.h"

#include <QEventLoop>
#include <QThread>

namespace qkq::app {

namespace {

int usageError(Console &console, const QString &message)
{
    console.writeError(QStringLiteral("qiankuqiao: %1\nTry 'qiankuqiao --help'.\n").arg(message));
    return ExitUsage;
}

std::optional<QString> askPassword(Console &console)
{
    if (!console.isInteractive())
        return std::nullopt;
    return console.readLine(QStringLiteral("Password: "), false);
}

// The run on a thread of its own while this thread answers its calls and watches for Ctrl-C and
// SIGTERM, which cancel it as the window's Cancel button does. Further interrupts while the
// cancelled copy rolls back only repeat the status: the rollback is never cut short.
RunOutcome runInterruptibly(Operator &op, Connections &connections, const Catalogue &catalogue,
                            Console &console)
{
    RunWorker worker(op, connections, catalogue);
    QThread thread;
    worker.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &worker, &RunWorker::run);

    const InterruptWatch interrupts;
    QObject::connect(&interrupts, &InterruptWatch::interrupted, &interrupts, [&] {
        console.writeLine(cancellingStatus());
        worker.cancel();
    });

    QEventLoop untilEnded;
    RunOutcome outcome = RunOutcome::CopyFailed;
    QObject::connect(&worker, &RunWorker::finished, &untilEnded, [&](RunOutcome ended) {
        outcome = ended;
        untilEnded.quit();
    });
    {
        const InterruptsBlocked onlyThisThreadSeesThem;
        thread.start();
    }
    untilEnded.exec();
    thread.quit();
    thread.wait();
    return outcome;
}

} // namespace

ExitStatus exitStatusFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Finished:
        return ExitFinished;
    case RunOutcome::CopyFailed:
    case RunOutcome::Refused:
        return ExitCopyFailed;
    case RunOutcome::SourceConnectFailed:
    case RunOutcome::TargetConnectFailed:
        return ExitConnectFailed;
    case RunOutcome::Declined:
    case RunOutcome::Cancelled:
        return ExitCancelled;
    }
    Q_UNREACHABLE();
}

int runHeadless(const QStringList &arguments, const db::ClientSettings &clientSettings,
                const std::optional<QString> &environmentPassword, Console &console)
{
    Connections connections(clientSettings);
    return runHeadless(arguments, connections, environmentPassword, console);
}

int runHeadless(const QStringList &arguments, Connections &connections,
                const std::optional<QString> &environmentPassword, Console &console)
{
    const Catalogue &catalogue = standardCatalogue();
    const ParsedCommandLine parsed = parseHeadlessArguments(arguments, catalogue);
    if (const auto *error = std::get_if<UsageError>(&parsed))
        return usageError(console, error->message);
    if (std::holds_alternative<HelpRequested>(parsed)) {
        console.writeLine(headlessHelp(catalogue));
        return ExitFinished;
    }

    const std::optional<QString> password
        = environmentPassword ? environmentPassword : askPassword(console);
    if (!password)
        return usageError(
            console,
            QStringLiteral(
                "no password: set QIANKUQIAO_PASSWORD or type it at the prompt on a terminal"));

    const HeadlessOptions &options = std::get<HeadlessOptions>(parsed);
    HeadlessOperator op(options, *password, console);
    if (options.checkOnly)
        return printCheck(op, connections, catalogue, console);
    if (options.printSql)
        return printSql(op, connections, catalogue, console);
    return exitStatusFor(runInterruptibly(op, connections, catalogue, console));
}

} // namespace qkq::app
