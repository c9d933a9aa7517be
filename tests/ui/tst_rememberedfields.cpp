// The window's start values: what the last confirmed run leaves remembered for the next start
// (never the password), and the order the command line, the remembered values and the settings
// file's defaults take, field by field.

#include "app/WindowStartFields.h"
#include "tests/support/FakeLink.h"
#include "ui/MainForm.h"
#include "ui/RememberedFields.h"
#include "ui/ReviewButtons.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Tests of which start values the window shows. One start of the program is simulated by
// startAndRun. It builds the start fields from the settings-file defaults, the values remembered
// in a QSettings store, and the command line, through windowStartFields. It then ties the store to
// the window with keepRunsConfirmedIn, notes what the window shows, and runs a job. The store
// lives in the test's temporary folder and outlives each start, so a second startAndRun sees what
// the first one left. init deletes the store before each test.
Q_DECLARE_METATYPE(qkq::RunOutcome)

namespace {

// Differs from the settings file's password, so its presence anywhere in the store can be searched
// for.
const auto typedPassword = QStringLiteral("pw-Geheim-7310");

// The settings file's defaults.
qkq::ui::FieldDefaults iniDefaults()
{
    qkq::ui::FieldDefaults fields;
    fields.sqlAddress = QStringLiteral("ini-server");
    fields.userNo = QStringLiteral("ini-login");
    fields.csDbName = QStringLiteral("ini-CS");
    fields.bsDbName = QStringLiteral("ini-BS");
    fields.password = QStringLiteral("ini-password");
    return fields;
}

// The window with its dialogs answered from a script, its records in a folder of the test's.
class ScriptedForm : public TForm2
{
public:
    ScriptedForm(const qkq::ui::FieldDefaults &fields,
                 std::unique_ptr<qkq::Connections> connections, const QString &recordFolder)
        : TForm2(fields, std::move(connections), qkq::RecordPlace {recordFolder})
    {
        // Fake links hold no rows a copy could be compared with.
        chkVerify->setChecked(false);
    }

    // Unlike the operator tests' version, no dialog is recorded; only answers are given.
    QList<QMessageBox::StandardButton> answers; // taken in order; OK once they run out

protected:
    int execDialog(QDialog &) override
    {
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    }
};

// In the same order as typeFields' texts, with the password last.
QStringList shownFields(const TForm2 &form)
{
    return {form.edtSqlAddress->text(), form.edtUserNo->text(), form.edtCsDBName->text(),
            form.edtBsDBName->text(), form.edtPsw->text()};
}

} // namespace

class RememberedFieldsTest : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole test object. It holds both the store and the run records.
    QTemporaryDir folder_;

    QString storePath() const { return folder_.filePath(QStringLiteral("remembered.ini")); }

    // One start of the window program on the test's store: the window on fake connections,
    // remembering the runs it confirms. `job` acts on it; the window is gone when this returns.
    void startAndRun(const std::function<void(ScriptedForm &)> &job,
                     const qkq::cli::WindowStartValues &given = {})
    {
        // QSettings writes to the file when it is destroyed, so whatever this start remembered is
        // on disk when startAndRun returns.
        QSettings store(storePath(), QSettings::IniFormat);
        qkq::ui::RememberedFields remembered(store);
        auto fake = qkq::testing_support::fakeConnections();
        // Kept so a job can make the target fail. It points into connections owned by this start's
        // form and is valid only during it.
        failingTarget_ = fake.target;
        ScriptedForm form(qkq::app::windowStartFields(iniDefaults(), remembered, given),
                          std::move(fake.connections), folder_.path());
        // From here on, each run the form confirms is written to the store.
        remembered.keepRunsConfirmedIn(form);
        form.show();
        // Read right after show, before the job changes anything. The next start's values are
        // checked through this.
        lastShown_ = shownFields(form);
        job(form);
    }

    // texts needs four entries: server, login, source and target database. Backup is unticked and
    // Personnel ticked, so the run has one category and no backup step.
    static void typeFields(TForm2 &form, const QStringList &texts)
    {
        form.edtSqlAddress->setText(texts.at(0));
        form.edtUserNo->setText(texts.at(1));
        form.edtCsDBName->setText(texts.at(2));
        form.edtBsDBName->setText(texts.at(3));
        form.edtPsw->setText(typedPassword);
        form.chkBackup->setChecked(false);
        form.checkBoxFor(qkq::CategoryId::Personnel)->setChecked(true);
    }

    // jobFinished carries the outcome as its second argument, so at(1) is read.
    static void runTo(TForm2 &form, QPushButton *button, qkq::RunOutcome expected)
    {
        QSignalSpy ended(&form, &TForm2::jobFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(ended.wait());
        QCOMPARE(ended.at(0).at(1).value<qkq::RunOutcome>(), expected);
    }

    QStringList storedKeys() const
    {
        return QSettings(storePath(), QSettings::IniFormat).allKeys();
    }

    qkq::testing_support::FakeLink *failingTarget_ = nullptr;
    QStringList lastShown_;

private slots:
    void init() { QFile::remove(storePath()); }

    void confirmedRunIsShownAtTheNextStartWithoutItsPassword()
    {
        const QStringList typed = {QStringLiteral("db02\\PARK,1450"), QStringLiteral("operator"),
                                   QStringLiteral("旧库 0329"), QStringLiteral("新库=BS")};
        // Confirmed, then failing in its first copy: what was confirmed is remembered all the same.
        startAndRun([&](ScriptedForm &form) {
            typeFields(form, typed);
            // With failBatch set to 0, the run is confirmed and then ends with CopyFailed at its
            // first copy.
            failingTarget_->failBatch = 0;
            runTo(form, form.btnStart, qkq::RunOutcome::CopyFailed);
        });

        startAndRun([](ScriptedForm &) {});
        // The next start shows the four typed fields, but the settings file's password, not the
        // typed one.
        QCOMPARE(lastShown_, typed + QStringList {iniDefaults().password});

        QSettings store(storePath(), QSettings::IniFormat);
        // Not empty, so the loop below really checks something.
        QVERIFY(!store.allKeys().isEmpty());
        for (const QString &key : store.allKeys()) {
            QVERIFY2(!key.contains(typedPassword, Qt::CaseInsensitive), qPrintable(key));
            QVERIFY2(!store.value(key).toString().contains(typedPassword, Qt::CaseInsensitive),
                     qPrintable(key));
        }
        QFile raw(storePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Checks the raw bytes too, in case the text is stored encoded in a form the QSettings
        // values hide.
        QVERIFY(!raw.readAll().contains(typedPassword.toLatin1()));
    }

    void declinedRunCheckAndPreviewRememberNothing()
    {
        const QStringList typed = {QStringLiteral("db03"), QStringLiteral("op"),
                                   QStringLiteral("CS3"), QStringLiteral("BS3")};
        startAndRun([&](ScriptedForm &form) {
            typeFields(form, typed);
            form.answers = {QMessageBox::Cancel};
            // Declined, then a check and an SQL preview. None of these is a confirmed run.
            runTo(form, form.btnStart, qkq::RunOutcome::Declined);
            runTo(form, form.review->btnCheck, qkq::RunOutcome::Finished);
            runTo(form, form.review->btnSql, qkq::RunOutcome::Finished);
        });
        QCOMPARE(storedKeys(), QStringList {});

        startAndRun([](ScriptedForm &) {});
        QCOMPARE(lastShown_.mid(0, 4),
                 (QStringList {QStringLiteral("ini-server"), QStringLiteral("ini-login"),
                               QStringLiteral("ini-CS"), QStringLiteral("ini-BS")}));
    }

    // A later confirmed run replaces what an earlier one left; a field it left empty is
    // forgotten, so that the settings file's default shows again.
    void laterConfirmedRunReplacesTheEarlierOne()
    {
        startAndRun([](ScriptedForm &form) {
            // The second run leaves the login empty. Its earlier remembered value is then dropped
            // instead of kept.
            typeFields(form, {"first", "first-login", "first-CS", "first-BS"});
            runTo(form, form.btnStart, qkq::RunOutcome::Finished);
            typeFields(form, {"second", "", "second-CS", "second-BS"});
            runTo(form, form.btnStart, qkq::RunOutcome::Finished);
        });
        startAndRun([](ScriptedForm &) {});
        QCOMPARE(lastShown_.mid(0, 4),
                 (QStringList {QStringLiteral("second"), QStringLiteral("ini-login"),
                               QStringLiteral("second-CS"), QStringLiteral("second-BS")}));
    }

    void commandLineOverRememberedOverSettingsFile_data()
    {
        // An empty string is remembered as a confirmed empty field, which forgets the field.
        QTest::addColumn<QStringList>("remembered"); // empty: nothing remembered for the field
        QTest::addColumn<QStringList>("commandLine"); // empty: not given
        QTest::addColumn<QStringList>("shown");
        const QStringList none = {"", "", "", ""};
        const QStringList ini = {"ini-server", "ini-login", "ini-CS", "ini-BS"};
        const QStringList kept = {"kept-server", "kept-login", "kept-CS", "kept-BS"};
        const QStringList given = {"cl-server", "cl-login", "cl-CS", "cl-BS"};
        QTest::newRow("settings file alone") << none << none << ini;
        QTest::newRow("remembered over settings file") << kept << none << kept;
        QTest::newRow("command line over both") << kept << given << given;
        QTest::newRow("command line over settings file") << none << given << given;
        // Each field is chosen on its own. Server: only remembered. Login: nothing given, so the
        // settings file. Source: command line over remembered. Target: command line.
        QTest::newRow("field by field")
            << QStringList {"kept-server", "", "kept-CS", ""}
            << QStringList {"", "", "cl-CS", "cl-BS"}
            << QStringList {"kept-server", "ini-login", "cl-CS", "cl-BS"};
    }

    void commandLineOverRememberedOverSettingsFile()
    {
        QFETCH(QStringList, remembered);
        QFETCH(QStringList, commandLine);
        QFETCH(QStringList, shown);
        QSettings store(storePath(), QSettings::IniFormat);
        qkq::ui::RememberedFields memory(store);
        qkq::RunRequest confirmed;
        confirmed.sqlAddress = remembered.at(0);
        confirmed.userNo = remembered.at(1);
        confirmed.csDbName = remembered.at(2);
        confirmed.bsDbName = remembered.at(3);
        confirmed.password = typedPassword;
        memory.remember(confirmed);

        // An empty entry means "not given" and becomes nullopt, so the lower sources decide that
        // field.
        const auto givenValue = [&](int field) -> std::optional<QString> {
            if (commandLine.at(field).isEmpty())
                return std::nullopt;
            return commandLine.at(field);
        };
        const qkq::cli::WindowStartValues given {givenValue(0), givenValue(1), givenValue(2),
                                                 givenValue(3)};
        const qkq::ui::FieldDefaults fields
            = qkq::app::windowStartFields(iniDefaults(), memory, given);
        QCOMPARE((QStringList {fields.sqlAddress, fields.userNo, fields.csDbName, fields.bsDbName}),
                 shown);
        // Even with a remembered run and a typed password, the password comes only from the
        // settings file.
        QCOMPARE(fields.password, iniDefaults().password);
    }
};

QTEST_MAIN(RememberedFieldsTest)
#include "tst_rememberedfields.moc"
