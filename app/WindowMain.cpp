// The window program: the window, or the headless mode when the command line asks for it (on
// Windows a window program typed at a prompt borrows the console it was started from).

#include "LaunchSettings.h"
#include "ProgramStart.h"
#include "cli/StartingConsole.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QIcon>

namespace {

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
    const int status = qkq::app::asksForHeadless(argc, argv)
        ? qkq::app::runHeadlessProgram(argc, argv, qkq::cli::useStartingConsole())
        : runWindow(argc, argv);
    return qkq::app::exitStatusAtTheEnd(status);
}
