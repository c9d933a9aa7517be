// The command-line program: the headless mode, on Qt Core alone. Asked for the window, it starts
// the window program beside it in its place, so that typing the bare name opens the window too.

#include "LaunchSettings.h"
#include "WindowProgram.h"
#include "cli/Headless.h"
#include "cli/HeadlessOptions.h"
#include "migration/link/Connections.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

std::optional<QString> passwordFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("QIANKUQIAO_PASSWORD"))
        return std::nullopt;
    return qEnvironmentVariable("QIANKUQIAO_PASSWORD");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!qkq::cli::isHeadlessCommandLine(arguments))
        return qkq::app::startWindowProgram(argc, argv);

    int status = 0;
    {
        const QCoreApplication app(argc, argv);
        const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
        qkq::cli::StdConsole console;
        status = qkq::cli::runHeadless(QCoreApplication::arguments(),
                                       settings.client, settings.record,
                                       passwordFromEnvironment(), console);
    }
    // A login abandoned by a cancel may still be inside the driver: leave without unloading it.
    if (qkq::Connections::abandonedLoginsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
