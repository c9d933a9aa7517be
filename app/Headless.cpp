#include "Headless.h"

#include "HeadlessCheck.h"
#include "HeadlessOperator.h"
#include "HeadlessOptions.h"
#include "migration/Connections.h"
#include "migration/catalogue/StandardCatalogue.h"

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
    return exitStatusFor(runMigration(op, connections, catalogue));
}

} // namespace qkq::app
