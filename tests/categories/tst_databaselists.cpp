// The window's two database fields as drop-down lists of the server's databases: filled in the
// background when opened against tdslite loaded with the fixture databases, never logged in for
// at start-up, not logged in for again after a failed login until a server field changes, and
// cancelled by closing the list while a scripted server holds the query.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "tests/db/LoopbackRelay.h"
#include "tests/support/AnsweringForm.h"
#include "tests/support/ScriptedServer.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace qkq;
using namespace qkq::testing_categories;
using testing_support::AnsweringForm;

namespace {

const QString sourceName = QString::fromUtf8(tdslite::fixtures::defaultSourceDatabase);
const QString targetName = QString::fromUtf8(tdslite::fixtures::defaultTargetDatabase);

db::ClientSettings quickLogins()
{
    db::ClientSettings client;
    client.loginTimeoutSeconds = 5;
    return client;
}

// The row of the list that puts `name` into the field; -1 for none.
int rowOf(const ui::DatabaseField &field, const QString &name)
{
    for (int row = 0; row < field.count(); ++row)
        if (field.model()->index(row, 0).data(Qt::EditRole).toString() == name)
            return row;
    return -1;
}

// How the row that puts `name` into the field reads, its columns joined by blanks; empty for none.
QString shownRow(const ui::DatabaseField &field, const QString &name)
{
    const int row = rowOf(field, name);
    QStringList columns;
    for (int column = 0; row >= 0 && column < field.model()->columnCount(); ++column)
        columns << field.model()->index(row, column).data(Qt::DisplayRole).toString();
    return columns.join(u' ');
}

// The one row a list shows while it is being read.
bool showsLoading(const ui::DatabaseField &field)
{
    return field.count() == 1
        && field.model()
               ->index(0, 0)
               .data(Qt::DisplayRole)
               .toString()
               .contains(QStringLiteral("正在读取"));
}

} // namespace

class DatabaseListsTest : public QObject
{
    Q_OBJECT

private slots:
    void openingAListFillsItInTheBackground()
    {
        CategoryRunFixture f(sourceName.toStdString(), targetName.toStdString());
        const testing::CountingRelay relay(f.server.tdslite().port());
        ui::FieldDefaults fields = f.windowFields();
        fields.sqlAddress = QStringLiteral("127.0.0.1,%1").arg(relay.port());
        fields.csDbName = QStringLiteral("旧库 typed");
        AnsweringForm form(fields, quickLogins());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(relay.accepted(), 0); // nothing at start-up

        form.edtCsDBName->showPopup();
        // Back at once, with the row that says the list is being read and the text as typed.
        QVERIFY(showsLoading(*form.edtCsDBName));
        QCOMPARE(form.fieldText(Field::CsDbName), QStringLiteral("旧库 typed"));

        QTRY_VERIFY_WITH_TIMEOUT(form.edtCsDBName->count() > 1, 30000);
        QVERIFY(form.edtCsDBName->view()->isVisible());
        QCOMPARE(relay.accepted(), 1);
        QVERIFY2(shownRow(*form.edtCsDBName, sourceName).endsWith(QStringLiteral("可作CS")),
                 qPrintable(shownRow(*form.edtCsDBName, sourceName)));
        QVERIFY2(shownRow(*form.edtCsDBName, targetName).endsWith(QStringLiteral("可作BS")),
                 qPrintable(shownRow(*form.edtCsDBName, targetName)));
        QVERIFY(shownRow(*form.edtCsDBName, sourceName)
                    .contains(QRegularExpression(QStringLiteral(" \\d+(\\.\\d)? [KMG]B "))));
        QCOMPARE(form.fieldText(Field::CsDbName), QStringLiteral("旧库 typed"));
        QCOMPARE(form.fieldText(Field::BsDbName), targetName);
        QCOMPARE(form.texts, QStringList());

        // The other field lists the same rows without another login; a row chosen gives the
        // field the database's name alone.
        form.edtCsDBName->hidePopup();
        form.edtBsDBName->showPopup();
        QVERIFY(form.edtBsDBName->view()->isVisible());
        form.edtBsDBName->setCurrentIndex(rowOf(*form.edtBsDBName, sourceName));
        form.edtBsDBName->hidePopup();
        QCOMPARE(form.fieldText(Field::BsDbName), sourceName);
        QCOMPARE(relay.accepted(), 1);
    }

    void aFailedLoginIsNotRepeatedUntilAServerFieldChanges()
    {
        CategoryRunFixture f(sourceName.toStdString(), targetName.toStdString());
        const testing::CountingRelay relay(f.server.tdslite().port());
        ui::FieldDefaults fields = f.windowFields();
        fields.sqlAddress = QStringLiteral("127.0.0.1,%1").arg(relay.port());
        fields.password = f.server.password() + u'x';
        AnsweringForm form(fields, quickLogins());
        form.show();

        form.edtBsDBName->showPopup();
        QTRY_COMPARE_WITH_TIMEOUT(form.texts.size(), 1, 30000);
        QVERIFY2(form.texts[0].startsWith(QStringLiteral("读取数据库列表时连接服务器失败\n")),
                 qPrintable(form.texts[0]));
        QVERIFY2(form.texts[0].contains(
                     QStringLiteral("(18456) Login failed for user '%1'.").arg(f.server.login())),
                 qPrintable(form.texts[0]));
        QCOMPARE(form.edtBsDBName->count(), 0);
        QCOMPARE(form.fieldText(Field::BsDbName), targetName);
        const int logins = relay.accepted();

        // Opened again, either list: refused here, and said why; no login reaches the server.
        form.edtBsDBName->showPopup();
        form.edtCsDBName->showPopup();
        QVERIFY(form.lbl3->text().contains(QStringLiteral("上次登录服务器失败")));
        QCOMPARE(form.edtCsDBName->count(), 0);
        QTest::qWait(200);
        QCOMPARE(relay.accepted(), logins);
        QCOMPARE(form.texts.size(), 1);

        // The password corrected, the next opening logs in.
        form.edtPsw->setText(f.server.password());
        form.edtCsDBName->showPopup();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*form.edtCsDBName, sourceName) >= 0, 30000);
        QCOMPARE(relay.accepted(), logins + 1);
        QCOMPARE(form.texts.size(), 1);
    }

    // Logged in, but refused the list: the server's text is shown, and the next opening asks
    // again, since no login failed.
    void aRefusedListIsShownWithTheServersText()
    {
        testing_support::ScriptedServer server;
        server.backend().onBatchContaining(
            u"sys.databases",
            {tdslite::scripted::Reply::error(
                229, 14, u"The SELECT permission was denied on the object 'databases'.")});
        ui::FieldDefaults fields;
        fields.sqlAddress = QStringLiteral("127.0.0.1,%1").arg(server.port());
        fields.userNo = QStringLiteral("sa");
        fields.password = server.password();
        fields.csDbName = QStringLiteral("旧库");
        AnsweringForm form(fields, quickLogins());
        form.show();

        form.edtCsDBName->showPopup();
        QTRY_COMPARE_WITH_TIMEOUT(form.texts.size(), 1, 30000);
        QVERIFY2(form.texts[0].startsWith(QStringLiteral("读取数据库列表失败\n")),
                 qPrintable(form.texts[0]));
        QVERIFY2(form.texts[0].contains(QStringLiteral(
                     "(229) The SELECT permission was denied on the object 'databases'.")),
                 qPrintable(form.texts[0]));
        QCOMPARE(form.edtCsDBName->count(), 0);
        QCOMPARE(form.fieldText(Field::CsDbName), QStringLiteral("旧库"));

        const qsizetype asked = server.batches().size();
        form.edtCsDBName->showPopup();
        QTRY_COMPARE_WITH_TIMEOUT(form.texts.size(), 2, 30000);
        QVERIFY(server.batches().size() > asked);
    }

    // The server holds the list's query until the client cancels it: the window answers
    // meanwhile, and closing the list cancels the query on the server and leaves the fields as
    // they were.
    void closingTheListWhileItLoadsCancelsIt()
    {
        testing_support::ScriptedServer server;
        server.backend().onBatchContaining(u"sys.databases",
                                           {tdslite::scripted::Reply::hangUntilCancelled()});
        ui::FieldDefaults fields;
        fields.sqlAddress = QStringLiteral("127.0.0.1,%1").arg(server.port());
        fields.userNo = QStringLiteral("sa");
        fields.password = server.password();
        fields.csDbName = QStringLiteral("旧库");
        fields.bsDbName = QStringLiteral("新库");
        AnsweringForm form(fields, quickLogins());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.edtCsDBName->showPopup();
        QVERIFY(form.edtCsDBName->view()->isVisible());
        QVERIFY(server.backend().waitForBatches(1, std::chrono::seconds(30)));
        // The query is held at the server; this thread runs its events and takes typing.
        bool timerFired = false;
        QTimer::singleShot(0, &form, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);
        QTest::keyClicks(form.edtBsDBName->lineEdit(), QStringLiteral("B"));
        QCOMPARE(form.fieldText(Field::BsDbName), QStringLiteral("新库B"));
        QCOMPARE(server.backend().cancelledBatchCount(), 0u);
        QVERIFY(showsLoading(*form.edtCsDBName));

        form.edtCsDBName->hidePopup();
        QCOMPARE(form.lbl3->text(), QStringLiteral("已取消读取数据库列表"));
        QCOMPARE(form.edtCsDBName->count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.backend().cancelledBatchCount(), 1u, 30000);
        QCOMPARE(form.fieldText(Field::CsDbName), QStringLiteral("旧库"));
        QCOMPARE(form.fieldText(Field::BsDbName), QStringLiteral("新库B"));
        QCOMPARE(form.texts, QStringList());
    }
};

QTEST_MAIN(DatabaseListsTest)
#include "tst_databaselists.moc"
