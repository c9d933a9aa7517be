// The window's own connections, over ODBC to a server in this process: Start from the fields as
// typed, through the confirmation, to the final message.

#include "tests/support/AnsweringForm.h"
#include "tests/support/ScriptedServer.h"
#include "ui/MainForm.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString sourceName = QStringLiteral("velquorYKT枫岭新城0329");
const QString targetName = QStringLiteral("BS松溪商城");

} // namespace

class MainFormOnServerTest : public QObject
{
    Q_OBJECT

private slots:
    void startRunsOnTheFieldsAsTyped_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("right password")
            << true
            << QStringList {QStringLiteral("数据将从 %1 导入到 %2 ,请确定是否正确")
                                .arg(sourceName, targetName),
                            QStringLiteral("导入完成")};
        QTest::newRow("wrong password")
            << false << QStringList {QStringLiteral("连接CS数据库失败")};
    }

    void startRunsOnTheFieldsAsTyped()
    {
        QFETCH(bool, rightPassword);
        QFETCH(QStringList, dialogs);
        qkq::testing_support::ScriptedServer server;
        server.backend().addDatabase(sourceName.toStdU16String());
        server.backend().addDatabase(targetName.toStdU16String());

        qkq::db::ClientSettings client;
        client.loginTimeoutSeconds = 5;
        qkq::testing_support::AnsweringForm form(qkq::ui::FieldDefaults {}, client);
        form.edtSqlAddress->setText(QStringLiteral("127.0.0.1,%1").arg(server.port()));
        form.edtPsw->setText(rightPassword ? server.password() : server.password() + u'x');
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QVERIFY(ended.wait(30000));

        QCOMPARE(form.texts, dialogs);
        QVERIFY(form.btnStart->isEnabled());
        QVERIFY(server.batches().isEmpty());
    }
};

QTEST_MAIN(MainFormOnServerTest)
#include "tst_mainformonserver.moc"
