#include "Headless.h"
#include "HeadlessOptions.h"
#include "LaunchSettings.h"
#include "StartingConsole.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

namespace {

std::optional<QString> passwordFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("QIANKUQIAO_PASSWORD"))
        return std::nullopt;
    return qEnvironmentVariable("QIANKUQIAO_PASSWORD");
}

int runWithoutWindow(int argc, char *argv[])
{
    qkq::app::useStartingConsole();
    const QCoreApplication app(argc, argv);
    const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
    qkq::app::StdConsole console;
    return qkq::app::runHeadless(QCoreApplication::arguments(),
                                 qkq::app::withDriverChosen(settings.client),
                                 passwordFromEnvironment(), console);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (qkq::app::isHeadlessCommandLine(arguments))
        return runWithoutWindow(argc, argv);

    QApplication app(argc, argv);
    qkq::ui::installChineseQtTexts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/qiankuqiao.png")));
    const auto settings = qkq::app::readLaunchSettings(qkq::app::shippedSettingsPath());
    TForm2 Form2(settings.fields, qkq::app::withDriverChosen(settings.client));
    Form2.show();
    return QApplication::exec();
}
