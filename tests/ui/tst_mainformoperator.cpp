// The window as the run's operator: what the run reads and writes through it, its two dialogs,
// the Start button's wiring, cancelling a run, the run log, and closing the window during a run.

#include "migration/catalogue/StandardCatalogue.h"
#include "tests/support/FakeLink.h"
#include "tests/support/ShownText.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MainForm.h"
#include "ui/RunLogPane.h"
#include "ui/RunProgressView.h"

#include <algorithm>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

// Tests of the main window, TForm2, as the run's operator, driven through QtTest. ScriptedForm
// replaces the window's modal exec with a script: it records each dialog as a ShownDialog and
// returns queued answers, so tests can check what was asked and shown. Fake connections let a run
// go through. Hooks on a FakeLink, through HeldCopy or a test's own lambda, stop the run's worker
// thread at login, check or copy while the test inspects the window, and then let it go on. Each
// test waits for the runFinished or jobFinished signal before checking the outcome, the dialogs
// and the fake links' logs. Records of every run in the process go into one temporary folder, from
// records().
Q_DECLARE_METATYPE(qkq::Field)
Q_DECLARE_METATYPE(qkq::CategoryId)

namespace {

// A snapshot of a dialog, taken while it is shown. Checks run after execDialog has returned, when
// only this copy is left.
struct ShownDialog
{
    bool isConfirmation; // the question before a run, with its table; else a message box
    QMessageBox::Icon icon; // a message box's
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when no button of the box is the default.
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton; // a message box's
    QStringList buttonTexts; // sorted
};

// Read off the dialog's own buttons, as a person would see them.
ShownDialog shownDialog(const QDialog &dialog)
{
    const auto *box = qobject_cast<const QMessageBox *>(&dialog);
    // Every dialog read here must hold a QDialogButtonBox, because it is dereferenced without a
    // check.
    const auto *buttonBox = dialog.findChild<QDialogButtonBox *>();
    // The flags are converted through int. QDialogButtonBox and QMessageBox use the same values
    // for their standard buttons, so Ok|Cancel in one is Ok|Cancel in the other.
    ShownDialog shown {qobject_cast<const qkq::ui::ConfirmationDialog *>(&dialog) != nullptr,
                       box ? box->icon() : QMessageBox::NoIcon,
                       dialog.windowTitle(),
                       qkq::testing_support::shownText(dialog),
                       QMessageBox::StandardButtons(int(buttonBox->standardButtons())),
                       QMessageBox::NoButton,
                       box ? box->standardButton(box->escapeButton()) : QMessageBox::NoButton,
                       {}};
    // Every push button in the box is listed, including any added beside the standard ones. That
    // is why the confirmation shows three texts but only Ok|Cancel as buttons.
    for (QPushButton *button : buttonBox->findChildren<QPushButton *>()) {
        shown.buttonTexts.append(button->text());
        // A message box reports its default through defaultButton(). Other dialogs mark it on the
        // button with isDefault().
        if (box ? button == box->defaultButton() : button->isDefault())
            shown.defaultButton = QMessageBox::StandardButton(buttonBox->standardButton(button));
    }
    // Sorting makes the comparison independent of findChildren order and platform button layout.
    // QString sorting compares code units.
    shown.buttonTexts.sort();
    return shown;
}

// The window with its dialogs answered from a script instead of by a person.
// Where the runs of these tests leave their records: never beside the test program.
const QTemporaryDir &records()
{
    // A function-local static, so it is created on first use and shared by every test in the
    // process. QTemporaryDir removes it when the program exits.
    static const QTemporaryDir folder;
    return folder;
}

QStringList recordFiles()
{
    // Only files are listed. Tests compare the count before and after a run to see whether the run
    // wrote a record.
    return QDir(records().path()).entryList(QDir::Files);
}

// The window with its modal dialogs answered from a script. Its records go to records().
class ScriptedForm : public TForm2
{
public:
    ScriptedForm(const qkq::ui::FieldDefaults &defaults,
                 const qkq::db::ClientSettings &clientSettings)
        : TForm2(defaults, clientSettings, qkq::RecordPlace {records().path()})
    { }
    // Fake links hold no rows a copy could be compared with.
    ScriptedForm(const qkq::ui::FieldDefaults &defaults,
                 std::unique_ptr<qkq::Connections> connections)
        : TForm2(defaults, std::move(connections), qkq::RecordPlace {records().path()})
    {
        chkVerify->setChecked(false);
    }

    // Every dialog that went through execDialog, in the order shown.
    QList<ShownDialog> shown;
    QList<QMessageBox::StandardButton> answers; // taken in order; OK once they run out
    // Called once per dialog, after the dialog is recorded and before it is answered. It lets a
    // test act while a dialog is pending, for example closing the window during the confirmation.
    std::function<void()> whileShown;

protected:
    // Stands in for the real modal loop. The scripted button is returned as the dialog's result
    // code.
    int execDialog(QDialog &dialog) override
    {
        shown.append(shownDialog(dialog));
        // The current dialog is already in shown by this point. A dialog opened from whileShown is
        // therefore recorded after it and takes the next answer.
        if (whileShown)
            whileShown();
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    }
};

// Only the password is set. The other fields keep whatever FieldDefaults starts them with.
qkq::ui::FieldDefaults defaults()
{
    qkq::ui::FieldDefaults fields;
    fields.password = QStringLiteral("secret");
    return fields;
}

// Types any text key by key; QTest::keyClicks only handles Latin-1.
void typeInto(QWidget *widget, const QString &text)
{
    // Each character goes as one press and release with Key_unknown and the character as text. The
    // line edit inserts the text itself, whatever the keyboard layout.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A copy that, once started on the fake target, waits until the test lets it end; whatever
// happens, it ends before the window goes.
class HeldCopy
{
public:
    // The hook captures this, so the HeldCopy must outlive every batch the target runs. The
    // destructor's release lets any blocked batch go before the object goes.
    explicit HeldCopy(qkq::testing_support::FakeLink &target)
    {
        target.duringBatch = [this] {
            // Set before blocking. The test polls it with QTRY_VERIFY to know the worker thread is
            // parked inside a batch.
            running = true;
            // Blocks the worker thread in the batch until release() adds permits.
            letEnd_.acquire();
        };
    }
    ~HeldCopy() { release(); }
    // Adds 100 permits, so the held batch and up to 99 later ones pass without waiting. Calling it
    // again, as the destructor does, only adds more.
    void release() { letEnd_.release(100); }

    // Atomic because the worker thread writes it and the test thread reads it.
    std::atomic_bool running = false;

private:
    QSemaphore letEnd_;
};

// Acts on the modal dialog as soon as it is up, from inside its own event loop.
void whenDialogIsUp(std::function<void(QWidget *)> act)
{
    // The timer has no parent. It deletes itself through deleteLater once it has found the dialog.
    auto *poll = new QTimer;
    // The dialog's exec runs a nested event loop, so this timer keeps firing inside it. That is
    // how the action reaches a dialog whose exec has not yet returned.
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Stopped before acting, so the action runs only once even if the dialog stays up.
            poll->deleteLater();
            poll->stop();
            act(dialog);
        }
    });
    poll->start();
}

// Counts the message boxes shown anywhere in the program, and closes each at once.
class MessageBoxWatch : public QObject
{
public:
    // Installed on the application, so it sees events for every object, including message boxes
    // with no parent.
    MessageBoxWatch() { qApp->installEventFilter(this); }
    ~MessageBoxWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
            ++shown;
            // Queued, so the rejection runs from the box's own event loop after the Show event has
            // finished.
            QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
        }
        // Returning false lets every event, the Show included, go on as usual.
        return false;
    }
};

} // namespace

class MainFormOperatorTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row ties a Field to the object name of its edit. The text mixes separators, brackets,
    // quotes, spaces and non-Latin characters that must come back from fieldText unchanged.
    void readsFieldsAsTyped_data()
    {
        QTest::addColumn<qkq::Field>("field");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::newRow("server") << qkq::Field::SqlAddress << "edtSqlAddress"
                                << QStringLiteral("db01\\PARK,1433");
        QTest::newRow("user") << qkq::Field::UserNo << "edtUserNo" << QStringLiteral("op erator");
        QTest::newRow("password") << qkq::Field::Password << "edtPsw"
                                  << QStringLiteral("a;Database=master}x");
        QTest::newRow("source db")
            << qkq::Field::CsDbName << "edtCsDBName" << QStringLiteral("旧库 ]name");
        QTest::newRow("target db")
            << qkq::Field::BsDbName << "edtBsDBName" << QStringLiteral("新库'0329");
    }

    void readsFieldsAsTyped()
    {
        QFETCH(qkq::Field, field);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        TForm2 form(defaults(), qkq::db::ClientSettings {});
        // Found by object name, so a renamed widget fails this check rather than crashing.
        auto *widget = form.findChild<QWidget *>(edit);
        QVERIFY(widget);
        auto *combo = qobject_cast<QComboBox *>(widget);
        // A combo box is typed into through its line edit. Any other widget must be a QLineEdit.
        auto *lineEdit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(widget);
        QVERIFY(lineEdit);
        // Cleared first, so the field's start value does not prefix the typed text.
        lineEdit->clear();
        typeInto(lineEdit, typed);
        QCOMPARE(form.fieldText(field), typed);
    }

    void ticksMapToTheirCategories_data()
    {
        QTest::addColumn<qkq::CategoryId>("category");
        QTest::addColumn<QString>("box");
        QTest::newRow("personnel") << qkq::CategoryId::Personnel << "chkRS";
        QTest::newRow("cards") << qkq::CategoryId::Cards << "chkKP";
        QTest::newRow("monthly fees") << qkq::CategoryId::MonthlyFees << "chkYKJF";
        QTest::newRow("temporary fees") << qkq::CategoryId::TempFees << "chkLSCJF";
        QTest::newRow("areas") << qkq::CategoryId::Areas << "chkQY";
        QTest::newRow("vehicles in the lot") << qkq::CategoryId::InLot << "chkCNCL";
    }

    // The box is clicked, not set, so the window's own click handling is exercised.
    void ticksMapToTheirCategories()
    {
        QFETCH(qkq::CategoryId, category);
        QFETCH(QString, box);
        TForm2 form(defaults(), qkq::db::ClientSettings {});
        form.findChild<QCheckBox *>(box)->click();
        // Every category in the standard catalogue is checked. Only the clicked box's category may
        // read as ticked, so one box never maps to two categories.
        for (const qkq::Category &each : qkq::standardCatalogue())
            QCOMPARE(form.isTicked(each.id), each.id == category);
        // A second click unticks it, showing that the mapping holds both ways.
        form.findChild<QCheckBox *>(box)->click();
        QVERIFY(!form.isTicked(category));
    }

    // setStatus writes the status label lbl3. setStartEnabled toggles btnStart both ways.
    void writesStatusAndStartState()
    {
        TForm2 form(defaults(), qkq::db::ClientSettings {});
        form.setStatus(QStringLiteral("部门资料导入完成..."));
        QCOMPARE(form.lbl3->text(), QStringLiteral("部门资料导入完成..."));
        form.setStartEnabled(false);
        QVERIFY(!form.btnStart->isEnabled());
        form.setStartEnabled(true);
        QVERIFY(form.btnStart->isEnabled());
    }

    void confirmationAsksWithCancelAsDefault_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("OK") << QMessageBox::Ok << true;
        QTest::newRow("Cancel") << QMessageBox::Cancel << false;
    }

    // With OK, confirm returns true. With Cancel it returns false.
    void confirmationAsksWithCancelAsDefault()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, confirmed);
        ScriptedForm form(defaults(), qkq::db::ClientSettings {});
        form.answers = {answer};
        QCOMPARE(form.confirm(QStringLiteral("警告"),
                              qkq::Review {QStringLiteral("数据将从 A 导入到 B ,请确定是否正确")}),
                 confirmed);
        QCOMPARE(form.shown.size(), 1);
        const ShownDialog &box = form.shown.constFirst();
        QVERIFY(box.isConfirmation);
        QCOMPARE(box.caption, QStringLiteral("警告"));
        QCOMPARE(box.text, QStringLiteral("数据将从 A 导入到 B ,请确定是否正确"));
        // Only Ok and Cancel are standard buttons. The copy button is an extra push button,
        // visible only in buttonTexts.
        QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // Cancel is the default, so pressing Return declines the run.
        QCOMPARE(box.defaultButton, QMessageBox::Cancel);
        QCOMPARE(
            box.buttonTexts,
            (QStringList {QStringLiteral("取消"), QStringLiteral("复制"), QStringLiteral("确定")}));
    }

    // showMessage uses the program's title as its caption and offers a single OK.
    void messageHasOneButtonNoIconAndTheProgramTitle()
    {
        ScriptedForm form(defaults(), qkq::db::ClientSettings {});
        form.showMessage(QStringLiteral("导入完成"));
        QCOMPARE(form.shown.size(), 1);
        const ShownDialog &box = form.shown.constFirst();
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.caption, TForm2::applicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(box.text, QStringLiteral("导入完成"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.buttonTexts, QStringList {QStringLiteral("确定")});
    }

    // The real dialog: every way of dismissing it other than pressing OK means Cancel.
    void dismissingTheConfirmationCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Return on the default button") << "return";
        QTest::newRow("close button") << "close";
        QTest::newRow("OK button") << "ok";
    }

    // The plain TForm2 is used here, so the real modal loop runs. whenDialogIsUp does the
    // dismissing from inside it.
    void dismissingTheConfirmationCancels()
    {
        QFETCH(QString, how);
        TForm2 form(defaults(), qkq::db::ClientSettings {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // In the "return" row, Return presses the default button, which is Cancel. Only the "ok"
        // row expects true.
        whenDialogIsUp([how](QWidget *dialog) {
            if (how == "escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (how == "return")
                QTest::keyClick(dialog, Qt::Key_Return);
            else if (how == "close")
                dialog->close();
            else
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(form.confirm(QStringLiteral("警告"), qkq::Review {QStringLiteral("?")}),
                 how == "ok");
    }

    // The title is the file name up to its first dot, with its first character as it stands and
    // the rest lowercased. For example, "QianKuQiao.exe" gives "Qiankuqiao", "qiankuqiao" stays
    // lowercase, and "/x.y/TOOL" gives "Tool" because the folder's dot is ignored.
    void titleIsProgramNameUpToFirstDot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/opt/qkq/qiankuqiao"
                               << "qiankuqiao";
        QTest::newRow("extension") << "C:/tools/QianKuQiao.exe"
                                   << "Qiankuqiao";
        QTest::newRow("several dots") << "/x/Park.Tool.v1.exe"
                                      << "Park";
        QTest::newRow("dotted folder") << "/x.y/TOOL"
                                       << "Tool";
    }

    void titleIsProgramNameUpToFirstDot()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TForm2::applicationTitle(path), title);
    }

    // One Start runs the whole path: confirmation, opening both links with the typed database
    // names, the copy, and the end message.
    void startRunsTheMigrationOnTheWindowsConnections()
    {
        auto fake = qkq::testing_support::fakeConnections();
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        form.edtCsDBName->setText(QStringLiteral("旧库A"));
        form.edtBsDBName->setText(QStringLiteral("新库B"));
        // runFinished carries the RunOutcome as its first argument. Each emission adds one entry
        // to the spy.
        QSignalSpy ended(&form, &TForm2::runFinished);
        const QStringList recordsBefore = recordFiles();
        QTest::mouseClick(form.btnStart, Qt::LeftButton);
        QVERIFY(ended.wait());

        // Exactly two dialogs: the confirmation and the end message.
        QCOMPARE(form.shown.size(), 2);
        QVERIFY(form.shown.at(0).isConfirmation);
        QCOMPARE(form.shown.at(0).text,
                 QStringLiteral("数据将从 旧库A 导入到 新库B ,请确定是否正确"));
        QCOMPARE(form.shown.at(1).text, QStringLiteral("导入完成"));
        QCOMPARE(fake.source->opens.size(), 1);
        QVERIFY(fake.source->opens.constFirst().odbc.contains(QStringLiteral("旧库A")));
        QCOMPARE(fake.target->opens.size(), 1);
        QVERIFY(fake.target->opens.constFirst().odbc.contains(QStringLiteral("新库B")));
        QVERIFY(form.btnStart->isEnabled());
        QVERIFY(!form.isRunning());
        // The log pane names the confirmed run's record.
        QCOMPARE(recordFiles().size(), recordsBefore.size() + 1);
        const QStringList recordLines
            = form.log->text().split(u'\n').filter(QStringLiteral("迁移记录："));
        QCOMPARE(recordLines.size(), 1);
        // mid(5) drops the five-character prefix "迁移记录：", which leaves the record's path.
        const QString recordPath = recordLines.constFirst().mid(5);
        QVERIFY2(QFileInfo(recordPath).fileName().startsWith(QStringLiteral("迁移记录_新库B_")),
                 qPrintable(recordPath));
        QVERIFY(QFileInfo::exists(recordPath));

        // Second run, declined at the confirmation. ended.at(1) is its emission.
        form.answers = {QMessageBox::Cancel};
        QTest::mouseClick(form.btnStart, Qt::LeftButton);
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(1).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Declined);
        QCOMPARE(form.shown.size(), 3);
        // The source link was opened again even though the run was declined. So the source is
        // opened before the question is asked.
        QCOMPARE(fake.source->opens.size(), 2);
        QVERIFY(form.btnStart->isEnabled());
        // A declined run leaves no record.
        QCOMPARE(recordFiles().size(), recordsBefore.size() + 1);
    }

    // The copy runs off the window's thread: while it is in flight the window answers, and its
    // Cancel button stops it.
    void cancelButtonStopsTheCopyInFlight()
    {
        // chkQY is ticked so that the run has a category to copy and reaches a batch.
        auto fake = qkq::testing_support::fakeConnections();
        HeldCopy copy(*fake.target);
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        form.chkQY->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        QVERIFY(!form.btnCancel->isVisible());
        form.btnStart->click();

        // Waits until the worker thread is parked in the batch. Only then is the window in its
        // running state.
        QTRY_VERIFY(copy.running);
        QVERIFY(form.isRunning());
        QVERIFY(!form.btnStart->isEnabled());
        QVERIFY(form.btnCancel->isVisible());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        // The status changes as soon as Cancel is clicked, while the batch is still held.
        QCOMPARE(form.lbl3->text(), qkq::cancellingStatus(false));
        // Cancel is disabled after one click, so a run is cancelled only once.
        QVERIFY(!form.btnCancel->isEnabled());
        // The held batch returns only after the cancel has been sent. The target's cancel count is
        // then exactly one.
        copy.release();
        QVERIFY(ended.wait());

        QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Cancelled);
        QCOMPARE(fake.target->cancels.load(), 1);
        QCOMPARE(form.lbl3->text(), QStringLiteral("导入已取消..."));
        QCOMPARE(form.shown.constLast().text,
                 QStringLiteral("导入已取消\n已全部回滚：BS数据库各表的数据与导入前相同。"));
        QVERIFY(form.btnStart->isEnabled());
        QVERIFY(!form.btnCancel->isVisible());
        QVERIFY2(form.log->text().endsWith(QStringLiteral("结果：已取消")),
                 qPrintable(form.log->text()));
    }

    // What runs is what was confirmed: during a run the fields take no typing and only the run's
    // own boxes can change, and only to unticked, which skips that category.
    void duringARunOnlyItsCategoriesCanBeUnticked()
    {
        // Monthly fees and areas are ticked, and the first batch is held while the controls are
        // tried.
        auto fake = qkq::testing_support::fakeConnections();
        HeldCopy copy(*fake.target);
        auto *target = fake.target;
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        form.chkYKJF->setChecked(true);
        form.chkQY->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QTRY_VERIFY(copy.running);

        const QString sourceName = form.edtCsDBName->text();
        // Typing into a read-only field leaves its text as it was.
        typeInto(form.edtCsDBName->lineEdit(), QStringLiteral("别的库"));
        QCOMPARE(form.edtCsDBName->text(), sourceName);
        for (QLineEdit *field : {form.edtSqlAddress, form.edtUserNo, form.edtPsw})
            QVERIFY(field->isReadOnly());
        for (qkq::ui::DatabaseField *field : {form.edtCsDBName, form.edtBsDBName})
            QVERIFY(field->isReadOnly());
        // Boxes of categories outside the run are disabled for its whole length.
        for (QCheckBox *box : {form.chkRS, form.chkKP, form.chkLSCJF, form.chkCNCL})
            QVERIFY2(!box->isEnabled(), qPrintable(box->text()));
        QVERIFY(form.chkQY->isEnabled());
        // Unticking a category of the run also disables its box, so it cannot be ticked again
        // during the run.
        form.chkQY->click();
        QVERIFY(!form.chkQY->isChecked());
        QVERIFY(!form.chkQY->isEnabled());
        form.chkQY->click();
        QVERIFY(!form.chkQY->isChecked());

        copy.release();
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Finished);
        // Only one batch ran, and it touched the monthly fees table. The unticked areas category
        // was skipped.
        QCOMPARE(target->batches.size(), 1);
        QVERIFY(target->batches.constFirst().statements.join(u'\n').contains(
            QStringLiteral("Park_MonthTariff")));
        // Once the run ends, every box and field is editable again.
        for (QCheckBox *box :
             {form.chkRS, form.chkKP, form.chkYKJF, form.chkLSCJF, form.chkQY, form.chkCNCL})
            QVERIFY(box->isEnabled());
        QVERIFY(!form.edtCsDBName->isReadOnly());
        QVERIFY(form.progress->lblCopyTime->text().isEmpty());
    }

    // 导入前备份BS库 is ticked by default, read when Start is pressed and held until the run ends.
    void theBackupBoxAsksForTheBackupAndIsHeldDuringARun()
    {
        auto fake = qkq::testing_support::fakeConnections();
        std::atomic_bool copyRunning = false;
        QSemaphore letCopyEnd;
        // A hold of the test's own, released by the scope guard on any exit, so a failed check
        // never leaves the worker blocked.
        fake.target->duringBatch = [&] {
            copyRunning = true;
            letCopyEnd.acquire();
        };
        const auto endCopy = qScopeGuard([&] { letCopyEnd.release(100); });
        auto *target = fake.target;
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        QVERIFY(form.chkBackup->isChecked());
        form.chkQY->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QTRY_VERIFY(copyRunning);
        QVERIFY(!form.chkBackup->isEnabled());
        // 100 permits: the first run's batch takes one, and 99 remain for the second run, which
        // then never waits.
        letCopyEnd.release(100);
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Finished);
        // Backup on: one BACKUP DATABASE statement for the BS database, sent alone, outside the
        // batches.
        QCOMPARE(target->statementsAlone.size(), 1);
        QVERIFY(target->statementsAlone.constFirst().startsWith(
            QStringLiteral("BACKUP DATABASE [%1]").arg(form.edtBsDBName->text())));
        QVERIFY(form.chkBackup->isEnabled());

        // Unticked, so the second run adds no backup and the count stays at one.
        form.chkBackup->click();
        form.btnStart->click();
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(1).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Finished);
        QCOMPARE(target->statementsAlone.size(), 1);
    }

    // 每表单独提交 reaches the run: a transaction per copy in place of the run's one. Both boxes
    // are held while a run goes on.
    void theCommitBoxesReachTheRunAndAreHeldDuringIt()
    {
        // Backup is unticked so that only the copies' own transactions reach the target.
        auto fake = qkq::testing_support::fakeConnections();
        HeldCopy copy(*fake.target);
        auto *target = fake.target;
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        QVERIFY(!form.chkCommitEach->isChecked());
        form.chkBackup->setChecked(false);
        form.chkQY->setChecked(true);
        form.chkCommitEach->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QTRY_VERIFY(copy.running);
        QVERIFY(!form.chkCommitEach->isEnabled());
        QVERIFY(!form.chkVerify->isEnabled());
        copy.release();
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Finished);
        QVERIFY(form.chkCommitEach->isEnabled());
        QVERIFY(form.chkVerify->isEnabled());
        // One begin and one commit for each of the category's copies.
        const auto count = [&](const QString &statement) {
            return std::count_if(target->toTheEnd.cbegin(), target->toTheEnd.cend(),
                                 [&](const auto &sent) { return sent.second == statement; });
        };
        const auto copies = target->batches.size();
        QVERIFY(copies > 0);
        QCOMPARE(count(QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION")), copies);
        QCOMPARE(count(QStringLiteral("COMMIT TRANSACTION")), copies);
    }

    void closeDuringARunAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("quit");
        QTest::newRow("keep the window") << QMessageBox::Cancel;
        QTest::newRow("cancel and quit") << QMessageBox::Ok;
    }

    // Closed while the run waits at its confirmation, which is then answered OK.
    void closeDuringARunAsksFirst()
    {
        // whileShown fires at the confirmation and closes the window. The close question takes the
        // first answer, quit, and the confirmation then takes OK.
        QFETCH(QMessageBox::StandardButton, quit);
        auto fake = qkq::testing_support::fakeConnections();
        auto *target = fake.target;
        ScriptedForm form(defaults(), std::move(fake.connections));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.chkQY->setChecked(true);

        // Starts as true, so the check below also fails if whileShown never ran.
        bool closed = true;
        form.whileShown = [&] {
            // Cleared first, so the close question's own execDialog does not close again.
            form.whileShown = nullptr;
            closed = form.close();
        };
        form.answers = {quit, QMessageBox::Ok};
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QVERIFY(ended.wait());

        // close() returns false in both rows. With quit the window only hides once the cancelled
        // run has ended.
        QVERIFY(!closed);
        QCOMPARE(form.shown.size(), quit == QMessageBox::Ok ? 2 : 3);
        QCOMPARE(form.shown.at(1).text, QStringLiteral("正在导入数据，是否取消导入并退出？"));
        QCOMPARE(form.shown.at(1).defaultButton, QMessageBox::Cancel);
        if (quit == QMessageBox::Ok) {
            QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Cancelled);
            // Cancelled at the confirmation, before any batch: no end message and no copy.
            QVERIFY(target->batches.isEmpty());
            QVERIFY(!form.isVisible());
        } else {
            QCOMPARE(ended.at(0).at(0).value<qkq::RunOutcome>(), qkq::RunOutcome::Finished);
            QCOMPARE(form.shown.at(2).text, QStringLiteral("导入完成"));
            QCOMPARE(target->batches.size(), 1);
            QVERIFY(form.isVisible());
            // With no run going, the window closes without asking.
            QVERIFY(form.close());
        }
    }

    void destroyedDuringAJobWaitsForItsEndUnseen_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("login") << "login";
        QTest::newRow("check") << "check";
        QTest::newRow("copy") << "copy";
    }

    // The program quitting, or the session ending, destroys the window during a job: the job is
    // cancelled and its rollback waited for, and the window neither handles its end nor shows a
    // dialog while it is being destroyed.
    void destroyedDuringAJobWaitsForItsEndUnseen()
    {
        // The login stage holds the source's open. The check and copy stages hold the target's
        // query or batch.
        QFETCH(QString, stage);
        auto fake = qkq::testing_support::fakeConnections();
        qkq::testing_support::FakeLink *held = stage == "login" ? fake.source : fake.target;
        std::atomic_bool reached = false;
        std::atomic_bool ended = false;
        // Spins on the worker thread until the window's destruction sends a cancel to the held
        // link. Only then does it mark the stage as ended.
        const auto holdUntilCancelled = [held, &reached, &ended] {
            reached = true;
            while (held->cancels == 0)
                QThread::msleep(1);
            ended = true;
        };
        if (stage == "login")
            held->duringOpen = holdUntilCancelled;
        else if (stage == "check")
            held->duringQuery = holdUntilCancelled;
        else
            held->duringBatch = holdUntilCancelled;

        // On the heap, so it can be deleted while the job is held.
        auto *form = new ScriptedForm(defaults(), std::move(fake.connections));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->chkQY->setChecked(true);
        QSignalSpy jobEnds(form, &TForm2::jobFinished);
        form->btnStart->click();
        QTRY_VERIFY(reached);
        const int dialogsBefore = int(form->shown.size());

        // Installed just before the delete, so it counts any message box that appears while the
        // window is being destroyed.
        MessageBoxWatch watch;
        delete form;
        // The held statement ends only once cancelled; the links went with the window.
        QVERIFY(ended);
        QCOMPARE(jobEnds.size(), 0);
        QCOMPARE(watch.shown, 0);
        // Login and check run before the confirmation is asked. The copy runs after it, so only
        // that stage has one dialog shown.
        QCOMPARE(dialogsBefore, stage == "copy" ? 1 : 0); // the confirmation, before the copy
    }

    // Every line is written followed by a newline, the last included, as UTF-8 text.
    void savesTheLogAsUtf8()
    {
        TForm2 form(defaults(), qkq::db::ClientSettings {});
        form.appendLog(QStringLiteral("区域信息导入完成... Park_Area：删除 2 行，导入 3 行"));
        form.appendLog(QStringLiteral("共 1 张表，导入 3 行"));
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("日志.txt"));
        QString error;
        QVERIFY(form.log->saveTo(path, &error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QStringLiteral("区域信息导入完成... Park_Area：删除 2 行，导入 3 行\n"
                                "共 1 张表，导入 3 行\n"));
        // A path under a missing folder fails and fills in the error text.
        QVERIFY(!form.log->saveTo(directory.filePath(QStringLiteral("no/such/dir/x.txt")), &error));
        QVERIFY(!error.isEmpty());

        // The copy button puts exactly the log's text on the clipboard.
        form.log->btnCopyLog->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), form.log->text());
    }
};

QTEST_MAIN(MainFormOperatorTest)
#include "tst_mainformoperator.moc"
