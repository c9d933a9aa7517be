// qkq_startup_probe tool|minimal: starts like the tool's window (Qt's Chinese texts, settings
// file, TForm2) or like the smallest Qt Widgets program with one button, and exits as soon as its
// window is exposed.
// qkq_startup_bench times it from spawn to exit and takes its peak memory.

#include "app/LaunchSettings.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Polls from the event loop until the window is on screen, then quits.
void quitOnceExposed(QWidget &window)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&window, poll] {
        if (window.windowHandle() && window.windowHandle()->isExposed())
            QApplication::quit();
        else
            QTimer::singleShot(1, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || (std::strcmp(argv[1], "tool") && std::strcmp(argv[1], "minimal")))
        return 64;
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (std::strcmp(argv[1], "tool") == 0) {
        qkq::ui::installChineseQtTexts();
        const auto settings = qkq::app::readLaunchSettings(QStringLiteral(QKQ_SETTINGS));
        window = std::make_unique<TForm2>(settings.fields, settings.client);
    } else {
        window = std::make_unique<QPushButton>(QStringLiteral("开始导入"));
    }
    window->show();
    quitOnceExposed(*window);
    return QApplication::exec();
}
