// The window's own connections, over ODBC to a server in this process: Start from the fields as
// typed, through the confirmation, to the final message; and 检查 against a server that accepts
// the connection and never answers.

#include "tests/support/AnsweringForm.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScriptedServer.h"
#include "ui/MainForm.h"
#include "ui/ReviewButtons.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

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
            << false
            << QStringList {QStringLiteral("连接CS数据库失败\n"
                                           "[42000] (18456) Login failed for user 'sa'.\n"
                                           "[08001] (0) Unable to connect to data source")};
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
        const QTemporaryDir records; // never beside the test program
        qkq::testing_support::AnsweringForm form(qkq::ui::FieldDefaults {}, client,
                                                 qkq::RecordPlace {records.path()});
        form.edtSqlAddress->setText(QStringLiteral("127.0.0.1,%1").arg(server.port()));
        form.edtPsw->setText(rightPassword ? server.password() : server.password() + u'x');
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QVERIFY(ended.wait(30000));

        QCOMPARE(form.texts, dialogs);
        QVERIFY(form.btnStart->isEnabled());
        // Nothing ticked: at most the question whether each session is encrypted, for the log.
        for (const QString &batch : server.batches())
            QCOMPARE(batch,
                     QStringLiteral("SELECT encrypt_option FROM sys.dm_exec_connections "
                                    "WHERE session_id = @@SPID"));
    }

    // A login cannot be cancelled through the driver: while it waits the window keeps answering,
    // and 取消 gives it back long before the login time-out, leaving the login to end on its own.
    void checkAgainstASilentServerCanBeCancelledAtOnce()
    {
        std::optional<qkq::testing::LoopbackPort> silent(std::in_place,
                                                         qkq::testing::LoopbackPort::Kind::Silent);
        qkq::db::ClientSettings client;
        client.loginTimeoutSeconds = 60;
        qkq::testing_support::AnsweringForm form(qkq::ui::FieldDefaults {}, client);
        form.edtSqlAddress->setText(QStringLiteral("127.0.0.1,%1").arg(silent->port()));
        form.chkQY->setChecked(true);
        form.show();
        QSignalSpy ended(&form, &TForm2::jobFinished);
        form.review->btnCheck->click();

        QVERIFY(form.isRunning());
        QVERIFY(form.btnCancel->isVisible());
        QVERIFY(form.btnCancel->isEnabled());
        QVERIFY(form.edtSqlAddress->isReadOnly());
        // The window's own timers run while the login waits.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        QTest::qWait(500);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(ended.isEmpty());

        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        // Far within the 60 s the login may take.
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.at(0).at(0).value<qkq::JobKind>(), qkq::JobKind::Check);
        QCOMPARE(ended.at(0).at(1).value<qkq::RunOutcome>(), qkq::RunOutcome::Cancelled);
        QCOMPARE(form.texts, QStringList {QStringLiteral("检查已取消")});
        QVERIFY(!form.isRunning());
        QVERIFY(!form.edtSqlAddress->isReadOnly());
        QVERIFY(form.review->btnCheck->isEnabled());

        // With the port gone, the abandoned login fails and ends on its own.
        QCOMPARE(qkq::Connections::abandonedLoginsRunning(), 1);
        silent.reset();
        QTRY_COMPARE_WITH_TIMEOUT(qkq::Connections::abandonedLoginsRunning(), 0, 30000);
    }
};

QTEST_MAIN(MainFormOnServerTest)
#include "tst_mainformonserver.moc"
