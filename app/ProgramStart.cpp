#include "ProgramStart.h"

#include "LaunchSettings.h"
#include "cli/Headless.h"
#include "cli/HeadlessOptions.h"
#include "cli/MessagesToConsole.h"
#include "migration/link/Connections.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace qkq::app {

bool asksForHeadless(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return cli::isHeadlessCommandLine(arguments);
}

int runHeadlessProgram(int argc, char *argv[], bool borrowedConsole)
{
    const QCoreApplication app(argc, argv);
    const auto settings = readLaunchSettings(shippedSettingsPath());
    cli::StdConsole console(borrowedConsole);
    const cli::MessagesToConsole messages(console);
    std::optional<QString> password;
    if (qEnvironmentVariableIsSet("QIANKUQIAO_PASSWORD"))
        password = qEnvironmentVariable("QIANKUQIAO_PASSWORD");
    return cli::runHeadless(QCoreApplication::arguments(), settings.client, settings.record,
                            password, console);
}

int exitStatusAtTheEnd(int status)
{
    if (Connections::abandonedLoginsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace qkq::app
