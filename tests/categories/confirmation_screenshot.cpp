// Renders the question before a run, with its table of the target tables, into a PNG for the
// README: every category ticked, against tdslite with the demo databases, once a first run has
// filled the target; the second run is declined, so nothing more is changed:
//   confirmation_screenshot docs/confirmation.png

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

using namespace qkq;

namespace {

// The window whose second confirmation is drawn into the file and answered Cancel; any other
// dialog is answered OK unseen.
class PhotographedForm : public TForm2
{
public:
    PhotographedForm(const ui::FieldDefaults &fields, const QString &path)
        : TForm2(fields, db::ClientSettings {}), path_(path)
    { }
    bool saved = false;

protected:
    int execDialog(QDialog &dialog) override
    {
        if (!qobject_cast<ui::ConfirmationDialog *>(&dialog) || ++confirmations_ == 1)
            return QMessageBox::Ok;
        dialog.show();
        QApplication::processEvents();
        saved = dialog.grab().save(path_);
        return QDialogButtonBox::Cancel;
    }

private:
    QString path_;
    int confirmations_ = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (QApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: confirmation_screenshot OUTPUT.png\n";
        return 64;
    }
    testing_categories::CategoryRunFixture f(std::string(tdslite::fixtures::defaultSourceDatabase),
                                             std::string(tdslite::fixtures::defaultTargetDatabase));
    PhotographedForm form(f.windowFields(), QApplication::arguments().at(1));
    form.show();
    for (const Category &category : standardCatalogue())
        form.checkBoxFor(category.id)->setChecked(true);
    QEventLoop untilEnded;
    QObject::connect(&form, &TForm2::runFinished, &untilEnded, &QEventLoop::quit);
    // The first run without the backup, whose file tdslite would write.
    form.chkBackup->setChecked(false);
    form.btnStart->click();
    untilEnded.exec();
    form.chkBackup->setChecked(true);
    form.btnStart->click();
    untilEnded.exec();
    return form.saved ? 0 : 1;
}
