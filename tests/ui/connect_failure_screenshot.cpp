// Renders the message a wrong password brings, as the window shows it after a real login against
// tdslite's scripted server, into a PNG for the README (offscreen, with a CJK font such as
// fonts-wqy-microhei installed):
//   connect_failure_screenshot docs/connect-failure.png

#include "tests/support/ScriptedServer.h"
#include "ui/MainForm.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

// The window whose dialogs are drawn into the file instead of waiting for a person.
class PhotographedForm : public TForm2
{
public:
    PhotographedForm(const QString &path, const qkq::db::ClientSettings &client)
        : TForm2(qkq::ui::FieldDefaults {}, client), path_(path)
    { }
    bool saved = false;

protected:
    int execDialog(QDialog &dialog) override
    {
        dialog.show();
        QApplication::processEvents();
        saved = dialog.grab().save(path_);
        return QMessageBox::Ok;
    }

private:
    QString path_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qkq::ui::installChineseQtTexts();
    if (QApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: connect_failure_screenshot OUTPUT.png\n";
        return 64;
    }
    qkq::testing_support::ScriptedServer server;
    server.backend().addDatabase(u"velquorYKT枫岭新城0329");
    server.backend().addDatabase(u"BS松溪商城");
    qkq::db::ClientSettings client;
    PhotographedForm form(QApplication::arguments().at(1), client);
    form.edtSqlAddress->setText(QStringLiteral("127.0.0.1,%1").arg(server.port()));
    form.edtPsw->setText(QStringLiteral("wrong-password"));
    form.show();
    QObject::connect(&form, &TForm2::runFinished, &app, &QApplication::quit);
    form.btnStart->click();
    QApplication::exec();
    return form.saved ? 0 : 1;
}
