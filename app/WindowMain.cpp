// The window program: the window, or the headless mode when the command line asks for it (on
// Windows a window program typed at a prompt borrows the console it was started from).

#include "LaunchSettings.h"
#include "ProgramStart.h"
#include "WindowStartFields.h"
#include "cli/HeadlessOptions.h"
#include "cli/StartingConsole.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"
#include "ui/RememberedFields.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

namespace {

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The values as Qt reads the command line: on Windows from its wide form, so a database name
    // outside the system's code page arrives whole.
    const qkq::cli::WindowCommandLine commandLine
        = qkq::cli::parseWindowArguments(QCoreApplication::arguments());
    const auto *startValues = std::get_if<qkq::cli::WindowStartValues>(&commandLine);
    const qkq::cli::WindowStartValues given
        = startValues ? *startValues : qkq::cli::WindowStartValues {};
    qkq::ui::installChineseQtTexts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/qiankuqiao.png")));
    // The user's own store: the registry key HKEY_CURRENT_USER\Software\Qiankuqiao\qiankuqiao on
    // Windows, ~/.config/Qiankuqiao/qiankuqiao.conf elsewhere.
    QCoreApplication::setOrganizationName(QStringLiteral("Qiankuqiao"));
    QCoreApplication::setApplicationName(QStringLiteral("qiankuqiao"));
    QSettings store;
    qkq::ui::RememberedFields remembered(store);
    const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
    TForm2 Form2(qkq::app::windowStartFields(settings.fields, remembered, given), settings.client,
                 settings.record);
    remembered.keepRunsConfirmedIn(Form2);
    Form2.show();
    return QApplication::exec();
}

int runProgram(int argc, char *argv[])
{
    const qkq::cli::WindowCommandLine commandLine
        = qkq::cli::parseWindowArguments(qkq::app::commandLineOf(argc, argv));
    if (const auto *error = std::get_if<qkq::cli::UsageError>(&commandLine))
        return qkq::app::reportUsageError(error->message, qkq::cli::useStartingConsole());
    if (std::holds_alternative<qkq::cli::HeadlessRequested>(commandLine))
        return qkq::app::runHeadlessProgram(argc, argv, qkq::cli::useStartingConsole());
    return runWindow(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    return qkq::app::exitStatusAtTheEnd(runProgram(argc, argv));
}
