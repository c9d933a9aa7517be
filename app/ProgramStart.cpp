#include "ProgramStart.h"

#include "LaunchSettings.h"
#include "cli/Headless.h"
#include "cli/HeadlessOptions.h"
#include "cli/MessagesToConsole.h"
#include "migration/link/Connections.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qkq::app {

QStringList commandLineOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool asksForHeadless(int argc, char *argv[])
{
    return cli::isHeadlessCommandLine(commandLineOf(argc, argv));
}

int reportUsageError(const QString &message, bool borrowedConsole)
{
    cli::StdConsole console(borrowedConsole);
    return cli::reportUsageError(console, message);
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
#ifdef _WIN32
    // The threads library the C++ runtime uses here can be left holding one of its locks by a
    // thread that ended just before the process: the runtime's teardown, when the DLLs are
    // unloaded, then waits for it forever, after every line was written and every file closed.
    // Nothing the program owns is left to tear down, so it ends without unloading its DLLs.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    if (Connections::abandonedLoginsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace qkq::app
