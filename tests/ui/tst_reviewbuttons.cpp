// The 检查 and SQL… buttons: where they sit, what they show, and that neither sends a batch that
// changes anything.

#include "tests/support/FakeLink.h"
#include "tests/support/ShownText.h"
#include "ui/MainForm.h"
#include "ui/ReviewButtons.h"
#include "ui/ReviewDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The window with its message boxes answered OK and remembered instead of shown.
class QuietForm : public TForm2
{
public:
    using TForm2::TForm2;
    QStringList messages;

protected:
    int execDialog(QDialog &dialog) override
    {
        messages << qkq::testing_support::shownText(dialog);
        return QMessageBox::Ok;
    }
};

qkq::ui::FieldDefaults defaults()
{
    qkq::ui::FieldDefaults fields;
    fields.csDbName = QStringLiteral("CS源库");
    fields.bsDbName = QStringLiteral("BS目标");
    return fields;
}

} // namespace

class ReviewButtonsTest : public QObject
{
    Q_OBJECT

private slots:
    void sitLeftOfStartWithoutOverlapping()
    {
        auto fake = qkq::testing_support::fakeConnections();
        QuietForm form(defaults(), std::move(fake.connections));
        const QRect area(53, 283, 340 - 53, 370 - 283);
        for (QPushButton *button : {form.review->btnCheck, form.review->btnSql}) {
            QCOMPARE(button->parentWidget(), form.pnl2);
            QVERIFY2(area.contains(button->geometry()), qPrintable(button->text()));
            QVERIFY(!button->geometry().intersects(form.btnStart->geometry()));
        }
        QVERIFY(!form.review->btnCheck->geometry().intersects(form.review->btnSql->geometry()));
    }

    void checkListsFindingsAndChangesNothing_data()
    {
        QTest::addColumn<bool>("targetHasTables");
        QTest::addColumn<QString>("expected");
        // The fake links answer the catalogue only: the look around the databases (other
        // programs, the log's room) is named as not checked, which is a warning, not an error.
        QTest::newRow("no error") << true << QStringLiteral("检查只发现警告");
        QTest::newRow("missing table")
            << false
            << QStringLiteral("错误 [区域信息] 目标数据库 BS目标 中没有表 Park_AreaParams");
    }

    void checkListsFindingsAndChangesNothing()
    {
        QFETCH(bool, targetHasTables);
        QFETCH(QString, expected);
        auto fake = qkq::testing_support::fakeConnections();
        if (!targetHasTables)
            fake.target->catalogueRows.clear();
        QuietForm form(defaults(), std::move(fake.connections));
        form.chkQY->setChecked(true);

        QSignalSpy done(&form, &TForm2::jobFinished);
        QTest::mouseClick(form.review->btnCheck, Qt::LeftButton);
        QVERIFY(done.wait());
        QVERIFY(form.review->lastDialog());
        QVERIFY2(form.review->lastDialog()->text().contains(expected),
                 qPrintable(form.review->lastDialog()->text()));
        // One catalogue query per database; where tables are missing, one more with the two
        // names exchanged, in case they were typed the wrong way round.
        QCOMPARE(fake.target->catalogueQueries.filter(QStringLiteral("QUOTENAME(t.name)")).size(),
                 targetHasTables ? 1 : 2);
        QVERIFY(fake.target->batches.isEmpty());
        QVERIFY(form.messages.isEmpty());
    }

    void sqlShowsTheBatchesWithoutConnecting()
    {
        auto fake = qkq::testing_support::fakeConnections();
        QuietForm form(defaults(), std::move(fake.connections));
        form.chkQY->setChecked(true);

        QSignalSpy done(&form, &TForm2::jobFinished);
        QTest::mouseClick(form.review->btnSql, Qt::LeftButton);
        QVERIFY(done.wait());
        QVERIFY(form.review->lastDialog());
        const QString text = form.review->lastDialog()->text();
        QVERIFY2(text.contains(QStringLiteral("delete from Park_AreaParams\ninsert into "
                                              "Park_AreaParams(PAreaNO,")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("from [CS源库].dbo.Park_AreaParams")));
        // Areas has no probe: nothing needs a connection.
        QVERIFY(fake.source->opens.isEmpty());
        QVERIFY(fake.target->opens.isEmpty());
    }

    void sqlNamesTheVariantTheProbeChose()
    {
        auto fake = qkq::testing_support::fakeConnections();
        fake.source->probeRows = 1;
        QuietForm form(defaults(), std::move(fake.connections));
        form.chkCNCL->setChecked(true);

        QSignalSpy done(&form, &TForm2::jobFinished);
        QTest::mouseClick(form.review->btnSql, Qt::LeftButton);
        QVERIFY(done.wait());
        QVERIFY(form.review->lastDialog());
        const QString text = form.review->lastDialog()->text();
        QVERIFY2(text.contains(QStringLiteral("源库探查找到了列 HasSend")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("CarPlace,HasSend,CustomerCode")));
        QCOMPARE(fake.source->queries.size(), 1);
        QVERIFY(fake.target->batches.isEmpty());
    }
};

QTEST_MAIN(ReviewButtonsTest)
#include "tst_reviewbuttons.moc"
