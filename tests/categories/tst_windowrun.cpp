// The real window driving whole runs against tdslite loaded with the fixture databases: every
// category with the log's counts checked against the target tables by the test's own queries,
// the confirmation's table checked against the target tables before and after the run, and Cancel
// pressed in the middle of a large copy.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "tests/support/AnsweringForm.h"
#include "ui/ConfirmationDialog.h"
#include "ui/RunLogPane.h"
#include "ui/RunProgressView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qkq;
using namespace qkq::testing_categories;

namespace {

const std::string sourceName(tdslite::fixtures::defaultSourceDatabase);
const std::string targetName(tdslite::fixtures::defaultTargetDatabase);

using testing_support::AnsweringForm;

RunOutcome outcomeOf(const QSignalSpy &ended, qsizetype run)
{
    return ended.at(run).at(0).value<RunOutcome>();
}

// Every confirmation's table as it reads, by target table: rows now, rows coming, as numbers.
class TableReadingForm : public AnsweringForm
{
public:
    using AnsweringForm::AnsweringForm;
    QList<QMap<QString, std::pair<long long, long long>>> tables;

protected:
    int execDialog(QDialog &dialog) override
    {
        if (const auto *table = dialog.findChild<QTableView *>(QStringLiteral("reviewTable"))) {
            const QAbstractItemModel &model = *table->model();
            const auto number = [&](int row, int column) {
                return model.index(row, column).data().toString().remove(u',').toLongLong();
            };
            QMap<QString, std::pair<long long, long long>> rows;
            for (int row = 0; row < model.rowCount(); ++row)
                rows.insert(model.index(row, 0).data().toString(),
                            {number(row, 1), number(row, 2)});
            tables << rows;
        }
        return AnsweringForm::execDialog(dialog);
    }
};

} // namespace

class WindowRunTest : public QObject
{
    Q_OBJECT

private slots:
    void logCountsAreTheTargetTablesRows()
    {
        CategoryRunFixture f(sourceName, targetName);
        const QTemporaryDir records;
        AnsweringForm form(f.windowFields(), db::ClientSettings {}, RecordPlace {records.path()});
        form.show();
        for (const Category &category : standardCatalogue())
            form.checkBoxFor(category.id)->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        QTest::mouseClick(form.btnStart, Qt::LeftButton);
        QVERIFY(ended.wait(240000));
        QCOMPARE(outcomeOf(ended, 0), RunOutcome::Finished);
        QCOMPARE(form.texts.constLast(), QStringLiteral("导入完成"));

        const QStringList log = form.log->text().split(u'\n');
        long long total = 0;
        for (const TargetTable &table : allTargetTables()) {
            const QString name = QString::fromStdString(table.name);
            const long long rows = f.target.count(table.name);
            total += rows;
            const auto line = std::find_if(log.begin(), log.end(), [&](const QString &each) {
                return each.contains(u' ' + name + QStringLiteral("："), Qt::CaseInsensitive);
            });
            QVERIFY2(line != log.end(), qPrintable(name));
            QVERIFY2(line->contains(QStringLiteral("删除 0 行，导入 %1 行，").arg(rows)),
                     qPrintable(*line));
        }
        QVERIFY2(!form.log->text().contains(QStringLiteral("警告")), qPrintable(form.log->text()));
        QVERIFY2(log.constLast().startsWith(QStringLiteral("共 %1 张表，导入 %2 行，")
                                                .arg(allTargetTables().size())
                                                .arg(total)),
                 qPrintable(log.constLast()));
        QVERIFY(!form.log->text().contains(f.op.fields.value(Field::Password)));
        QCOMPARE(form.progress->barProgress->value(), form.progress->barProgress->maximum());

        // The log pane names the run's record, which holds every other line of the log.
        const QStringList files = QDir(records.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString recordPath = QDir(records.path()).filePath(files.constFirst());
        const QString recordLine
            = QStringLiteral("迁移记录：") + QDir::toNativeSeparators(recordPath);
        QVERIFY2(log.contains(recordLine), qPrintable(form.log->text()));
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString record = QString::fromUtf8(file.readAll());
        for (const QString &line : log)
            if (line != recordLine)
                QVERIFY2(record.contains(line), qPrintable(line));
        QVERIFY(record.contains(QStringLiteral("结果：导入完成")));
        QVERIFY(!record.contains(f.op.fields.value(Field::Password)));
    }

    // The second run's question says what the first left in each table and what the second
    // brings, which the test reads from the target tables themselves.
    void confirmationTableIsWhatTheTablesHoldAndGet()
    {
        CategoryRunFixture f(sourceName, targetName);
        TableReadingForm form(f.windowFields(), db::ClientSettings {});
        form.show();
        form.chkBackup->setChecked(false);
        form.chkVerify->setChecked(false);
        for (const Category &category : standardCatalogue())
            form.checkBoxFor(category.id)->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        QMap<QString, long long> afterFirst;
        for (int run = 0; run < 2; ++run) {
            form.btnStart->click();
            QVERIFY(ended.wait(240000));
            QCOMPARE(outcomeOf(ended, run), RunOutcome::Finished);
            if (run == 0)
                for (const TargetTable &table : allTargetTables())
                    afterFirst.insert(QString::fromStdString(table.name).toLower(),
                                      f.target.count(table.name));
        }
        QCOMPARE(form.tables.size(), 2);
        const auto &shown = form.tables.constLast();
        QCOMPARE(shown.size(), qsizetype(allTargetTables().size()) + 1);
        long long now = 0;
        long long coming = 0;
        for (const TargetTable &table : allTargetTables()) {
            const QString name = QString::fromStdString(table.name);
            const auto row
                = std::find_if(shown.keyValueBegin(), shown.keyValueEnd(), [&](const auto &each) {
                      return each.first.compare(name, Qt::CaseInsensitive) == 0;
                  });
            QVERIFY2(row != shown.keyValueEnd(), qPrintable(name));
            QCOMPARE(row->second.first, afterFirst.value(name.toLower()));
            QCOMPARE(row->second.second, f.target.count(table.name));
            now += row->second.first;
            coming += row->second.second;
        }
        QVERIFY(now > 0 && coming > 0);
        QCOMPARE(shown.value(QStringLiteral("合计")), std::pair(now, coming));
    }

    // The detail table of the vehicles in the lot, seeded large, is copied once; a second run
    // is cancelled while that copy is in flight, and a third runs to the end.
    void cancelInTheMiddleOfALargeCopyKeepsThatTable()
    {
        CategoryRunFixture f(sourceName, targetName, 200000);
        const QTemporaryDir records;
        AnsweringForm form(f.windowFields(), db::ClientSettings {}, RecordPlace {records.path()});
        form.show();
        form.chkCNCL->setChecked(true);
        QSignalSpy ended(&form, &TForm2::runFinished);
        form.btnStart->click();
        QVERIFY(ended.wait(240000));
        QCOMPARE(outcomeOf(ended, 0), RunOutcome::Finished);
        const long long detailRows = f.target.count("Park_InDataDetail");
        QVERIFY(detailRows > 1000);
        // The copy removes and refills the table; a row of the test's own shows it was not.
        f.target.execute("UPDATE Park_InDataDetail SET InRemark = N'kept' WHERE AutoID = "
                         "(SELECT MIN(AutoID) FROM Park_InDataDetail)");

        form.btnStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.progress->lblCopyTime->text().contains(
                                     QStringLiteral("Park_InDatadetail"), Qt::CaseInsensitive),
                                 120000);
        QVERIFY(form.btnCancel->isVisible());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        QVERIFY(ended.wait(120000));
        QCOMPARE(outcomeOf(ended, 1), RunOutcome::Cancelled);
        QCOMPARE(form.texts.constLast(),
                 QStringLiteral("导入已取消\n已全部回滚：BS数据库各表的数据与导入前相同。"));
        QCOMPARE(form.lbl3->text(), QStringLiteral("导入已取消..."));
        QCOMPARE(f.target.count("Park_InDataDetail"), detailRows);
        QCOMPARE(f.target.count("Park_InDataDetail", "InRemark = N'kept'"), 1LL);
        // The window's connections stay open; they must hold no lock on the table.
        f.target.execute("DELETE FROM Park_InDataDetail WHERE 1 = 0");

        QVERIFY(form.btnStart->isEnabled());
        form.btnStart->click();
        QVERIFY(ended.wait(240000));
        QCOMPARE(outcomeOf(ended, 2), RunOutcome::Finished);
        QCOMPARE(f.target.count("Park_InDataDetail"), detailRows);
        QCOMPARE(f.target.count("Park_InDataDetail", "InRemark = N'kept'"), 0LL);

        // Each run left a record of its own; the cancelled one shows the copy it stopped in.
        const QStringList files = QDir(records.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 3);
        int cancelled = 0;
        for (const QString &name : files) {
            QFile file(QDir(records.path()).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString record = QString::fromUtf8(file.readAll());
            if (!record.contains(QStringLiteral("结果：导入已取消")))
                continue;
            ++cancelled;
            QVERIFY2(record.contains(QStringLiteral("开始导入 Park_InDataDetail")),
                     qPrintable(record));
            QVERIFY(record.contains(QStringLiteral("提示：导入已取消")));
        }
        QCOMPARE(cancelled, 1);
    }
};

QTEST_MAIN(WindowRunTest)
#include "tst_windowrun.moc"
