// Renders the window as it opens, with the shipped default texts and Qt's Chinese texts, into a
// PNG for the README (offscreen, with a CJK font such as fonts-wqy-microhei installed):
//   window_screenshot docs/window.png
//   QT_SCALE_FACTOR=1.5 window_screenshot docs/window-150.png

#include "app/LaunchSettings.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qkq::ui::installChineseQtTexts();
    if (QApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: window_screenshot OUTPUT.png\n";
        return 64;
    }
    const auto settings
        = qkq::app::readLaunchSettings(QStringLiteral(QKQ_PROGRAM_DIR "/qiankuqiao.ini"));
    TForm2 form(settings.fields, settings.client);
    form.show();
    QApplication::processEvents();
    return form.grab().save(QApplication::arguments().at(1)) ? 0 : 1;
}
