// The window program: the window, or the headless mode when the command line asks for it (on
// Windows a window program typed at a prompt borrows the console it was started from).

#include "LaunchSettings.h"
#include "cli/Headless.h"
#include "cli/HeadlessOptions.h"
#include "cli/StartingConsole.h"
#include "migration/link/Connections.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

std::optional<QString> passwordFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("QIANKUQIAO_PASSWORD"))
        return std::nullopt;
    return qEnvironmentVariable("QIANKUQIAO_PASSWORD");
}

int runWithoutWindow(int argc, char *argv[])
{
    const bool borrowed = qkq::cli::useStartingConsole();
    const QCoreApplication app(argc, argv);
    const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
    qkq::cli::StdConsole console(borrowed);
    return qkq::cli::runHeadless(QCoreApplication::arguments(), settings.client, settings.record,
                                 passwordFromEnvironment(), console);
}

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qkq::ui::installChineseQtTexts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/qiankuqiao.png")));
    const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
    TForm2 Form2(settings.fields, settings.client, settings.record);
    Form2.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int status = qkq::cli::isHeadlessCommandLine(arguments) ? runWithoutWindow(argc, argv)
                                                                  : runWindow(argc, argv);
    // A login abandoned by a cancel may still be inside the driver: leave without unloading it.
    if (qkq::Connections::abandonedLoginsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
