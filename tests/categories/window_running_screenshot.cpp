// Renders the window in the middle of a run into a PNG for the README: every category ticked,
// against tdslite with the demo databases seeded large, taken while the vehicles-in-the-lot
// detail copy is in flight (progress bar, run log, Cancel button); the run is then cancelled:
//   window_running_screenshot docs/window-running.png

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "tests/support/AnsweringForm.h"
#include "ui/RunProgressView.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

using namespace qkq;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (QApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: window_running_screenshot OUTPUT.png\n";
        return 64;
    }
    testing_categories::CategoryRunFixture f(std::string(tdslite::fixtures::defaultSourceDatabase),
                                             std::string(tdslite::fixtures::defaultTargetDatabase),
                                             200000);
    testing_support::AnsweringForm form(f.windowFields(), db::ClientSettings {});
    form.show();
    for (const Category &category : standardCatalogue())
        form.checkBoxFor(category.id)->setChecked(true);

    bool saved = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form.progress->lblCopyTime->text().contains(QStringLiteral("Park_InDataDetail")))
            return;
        watch.stop();
        // A moment into the detail copy, so that the window has painted its state.
        QTimer::singleShot(300, [&] {
            saved = form.grab().save(QApplication::arguments().at(1));
            form.btnCancel->click();
        });
    });
    watch.start();
    QEventLoop untilEnded;
    QObject::connect(&form, &TForm2::runFinished, &untilEnded, &QEventLoop::quit);
    form.btnStart->click();
    untilEnded.exec();
    return saved ? 0 : 1;
}
