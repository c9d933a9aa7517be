// Renders the window with the CS database list open into a PNG for the README: against tdslite
// with the demo databases and one that fits neither side, once the list has been read:
//   database_list_screenshot docs/window-database-list.png

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "tests/support/AnsweringForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTextStream>
#include <QTimer>

using namespace qkq;

namespace {

// The window with the list, which is a window of its own, painted over it where it shows.
QImage windowWithList(QWidget &window, QWidget &list)
{
    const QRect listPlace(window.mapFromGlobal(list.mapToGlobal(QPoint(0, 0))), list.size());
    const QRect whole = window.rect().united(listPlace);
    QImage image(whole.size() * window.devicePixelRatio(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(window.devicePixelRatio());
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(-whole.topLeft(), window.grab());
    painter.drawPixmap(listPlace.topLeft() - whole.topLeft(), list.grab());
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (QApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: database_list_screenshot OUTPUT.png\n";
        return 64;
    }
    testing_categories::CategoryRunFixture f(std::string(tdslite::fixtures::defaultSourceDatabase),
                                             std::string(tdslite::fixtures::defaultTargetDatabase));
    f.server.runScript("CREATE DATABASE [停车场报表]");
    testing_support::AnsweringForm form(f.windowFields(), db::ClientSettings {});
    form.show();
    form.edtCsDBName->showPopup();

    bool saved = false;
    QEventLoop untilSaved;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.edtCsDBName->count() < 2 || !form.edtCsDBName->view()->isVisible())
            return;
        watch.stop();
        // A moment for the list to paint its rows.
        QTimer::singleShot(300, [&] {
            saved = windowWithList(form, *form.edtCsDBName->view()->window())
                        .save(QApplication::arguments().at(1));
            untilSaved.quit();
        });
    });
    watch.start();
    QTimer::singleShot(60000, &untilSaved, &QEventLoop::quit);
    untilSaved.exec();
    return saved ? 0 : 1;
}
