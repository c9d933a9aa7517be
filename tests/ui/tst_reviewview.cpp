// The review as the window shows it, in the confirmation before a run and in the check's window:
// the table's rows and numbers, sorting with the totals kept last, the findings' marks, 复制, and
// Cancel as the confirmation's default.

#include "tests/support/FakeLink.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MainForm.h"
#include "ui/ReviewButtons.h"
#include "ui/ReviewDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(qkq::Review)

namespace {

using Rows = QList<QStringList>;

// Three tables as a run meets them: one counted, one too big to count (the catalogue's figure),
// one the server could not count.
QList<qkq::TableRowCount> someCounts()
{
    return {{QStringLiteral("Pub_Hr_Dept"), 3, 12},
            {QStringLiteral("Pub_Card"), 1'234'567, 2'000'000, true, true},
            {QStringLiteral("Pub_Park_Inlot"), std::nullopt, 5}};
}

// The same tables in the plan's order, as the table shows them before any sort.
const Rows planOrder {
    {"Pub_Hr_Dept", "3", "12"},
    {"Pub_Card", "约 1,234,567", "约 2,000,000"},
    {"Pub_Park_Inlot", "无法统计", "5"},
    {"合计（不含无法统计的表）", "约 1,234,570", "约 2,000,017"},
};

qkq::Finding finding(qkq::Severity severity, const QString &category, const QString &text)
{
    qkq::Finding f;
    f.severity = severity;
    f.category = category;
    f.text = text;
    return f;
}

qkq::Review question()
{
    qkq::Review review;
    review.lead = QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确");
    review.counts = someCounts();
    review.notes = {QStringLiteral("导入前先备份 新库。"), QStringLiteral("整个导入是一个事务。")};
    review.findings = {finding(qkq::Severity::Warning, QStringLiteral("卡片资料"),
                               QStringLiteral("Pub_Card.CardNo 可能被截断"))};
    review.findingsHeading = QStringLiteral("导入前检查发现以下警告：");
    return review;
}

// A check that found an error and a warning, the warning reported first.
qkq::Review checkReport()
{
    qkq::Review review;
    review.lead = QStringLiteral("检查发现错误：导入现在不能开始。");
    review.findingsPlace = qkq::Review::FindingsPlace::UnderLead;
    review.findings = {finding(qkq::Severity::Warning, {}, QStringLiteral("目标数据库有触发器")),
                       finding(qkq::Severity::Error, QStringLiteral("人事资料"),
                               QStringLiteral("目标表 Pub_Hr_Dept 不存在"))};
    review.counts = someCounts();
    return review;
}

Rows tableRows(const QTableView &table)
{
    const QAbstractItemModel &model = *table.model();
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells;
    }
    return rows;
}

void clickHeader(QTableView &table, int column)
{
    QHeaderView *header = table.horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16).toImage();
}

// The two windows a review is shown in, shown.
std::unique_ptr<QDialog> shownDialog(const QString &which, QWidget *parent)
{
    std::unique_ptr<QDialog> dialog;
    if (which == "confirmation") {
        dialog = std::make_unique<qkq::ui::ConfirmationDialog>(QStringLiteral("警告"), question(),
                                                               parent);
    } else {
        dialog = std::make_unique<qkq::ui::ReviewDialog>(QStringLiteral("导入前检查"),
                                                         checkReport(), parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    dialog->show();
    return dialog;
}

} // namespace

class ReviewViewTest : public QObject
{
    Q_OBJECT

private slots:
    void showsEachTableWithItsNumbers_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("confirmation") << "confirmation";
        QTest::newRow("check window") << "check";
    }

    void showsEachTableWithItsNumbers()
    {
        QFETCH(QString, dialog);
        QWidget owner;
        const std::unique_ptr<QDialog> shown = shownDialog(dialog, &owner);
        auto *table = shown->findChild<QTableView *>(QStringLiteral("reviewTable"));
        QVERIFY(table);
        QCOMPARE(tableRows(*table), planOrder);
        const QAbstractItemModel &model = *table->model();
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("目标表"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("现有行数"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("将导入行数"));
        for (int row = 0; row < model.rowCount(); ++row) {
            for (const int column : {1, 2}) {
                const auto alignment
                    = Qt::Alignment(model.index(row, column).data(Qt::TextAlignmentRole).toInt());
                QVERIFY2(alignment & Qt::AlignRight, qPrintable(QString::number(row)));
            }
        }
    }

    void noTableWithoutTables()
    {
        QWidget owner;
        qkq::ui::ConfirmationDialog dialog(
            QStringLiteral("警告"), qkq::Review {QStringLiteral("数据将从 A 导入到 B")}, &owner);
        QVERIFY(!dialog.findChild<QTableView *>());
        QVERIFY(!dialog.findChild<QListWidget *>());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("reviewLead"))->text(),
                 QStringLiteral("数据将从 A 导入到 B"));
    }

    // Clicks on a count's header: the biggest first, then the smallest first, then the plan's
    // order back; the totals stay last throughout.
    void sortingKeepsTheTotalsLast_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("tables");
        const QString totals = QStringLiteral("合计（不含无法统计的表）");
        QTest::newRow("coming, biggest first")
            << 2 << 1 << QStringList {"Pub_Card", "Pub_Hr_Dept", "Pub_Park_Inlot", totals};
        QTest::newRow("coming, smallest first")
            << 2 << 2 << QStringList {"Pub_Park_Inlot", "Pub_Hr_Dept", "Pub_Card", totals};
        QTest::newRow("coming, back to the plan's order")
            << 2 << 3 << QStringList {"Pub_Hr_Dept", "Pub_Card", "Pub_Park_Inlot", totals};
        QTest::newRow("now, the uncounted last")
            << 1 << 1 << QStringList {"Pub_Card", "Pub_Hr_Dept", "Pub_Park_Inlot", totals};
        QTest::newRow("now, the uncounted first")
            << 1 << 2 << QStringList {"Pub_Park_Inlot", "Pub_Hr_Dept", "Pub_Card", totals};
        QTest::newRow("by name") << 0 << 1
                                 << QStringList {"Pub_Card", "Pub_Hr_Dept", "Pub_Park_Inlot",
                                                 totals};
        QTest::newRow("by name, backwards")
            << 0 << 2 << QStringList {"Pub_Park_Inlot", "Pub_Hr_Dept", "Pub_Card", totals};
    }

    void sortingKeepsTheTotalsLast()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, tables);
        QWidget owner;
        const std::unique_ptr<QDialog> shown = shownDialog(QStringLiteral("confirmation"), &owner);
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        auto *table = shown->findChild<QTableView *>(QStringLiteral("reviewTable"));
        for (int i = 0; i < clicks; ++i)
            clickHeader(*table, column);
        const Rows rows = tableRows(*table);
        QStringList shownTables;
        for (const QStringList &row : rows)
            shownTables << row.constFirst();
        QCOMPARE(shownTables, tables);
        // Each row keeps its own numbers.
        for (const QStringList &row : rows)
            QVERIFY2(planOrder.contains(row), qPrintable(row.join(u'|')));
    }

    void findingsCarryTheirMark_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("marks"); // QStyle::StandardPixmap
        QTest::newRow("confirmation")
            << "confirmation" << QStringList {"[卡片资料] Pub_Card.CardNo 可能被截断"}
            << QList<int> {QStyle::SP_MessageBoxWarning};
        QTest::newRow("check window, errors first")
            << "check" << QStringList {"[人事资料] 目标表 Pub_Hr_Dept 不存在", "目标数据库有触发器"}
            << QList<int> {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning};
    }

    void findingsCarryTheirMark()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, marks);
        QWidget owner;
        const std::unique_ptr<QDialog> shown = shownDialog(dialog, &owner);
        auto *list = shown->findChild<QListWidget *>(QStringLiteral("reviewFindings"));
        QVERIFY(list);
        QCOMPARE(list->count(), texts.size());
        QVERIFY(iconImage(list->style()->standardIcon(QStyle::SP_MessageBoxCritical))
                != iconImage(list->style()->standardIcon(QStyle::SP_MessageBoxWarning)));
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            QCOMPARE(item->text(), texts.at(i));
            const auto mark = QStyle::StandardPixmap(marks.at(i));
            QCOMPARE(iconImage(item->icon()), iconImage(list->style()->standardIcon(mark)));
            QCOMPARE(item->toolTip(),
                     mark == QStyle::SP_MessageBoxCritical ? QStringLiteral("错误")
                                                           : QStringLiteral("警告"));
        }
    }

    // The confirmation's findings come under their heading, after the notes; the check's right
    // under its verdict.
    void confirmationKeepsItsDirectionFirstAndItsNotes()
    {
        QWidget owner;
        qkq::ui::ConfirmationDialog dialog(QStringLiteral("警告"), question(), &owner);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("警告"));
        const auto *lead = dialog.findChild<QLabel *>(QStringLiteral("reviewLead"));
        const auto *notes = dialog.findChild<QLabel *>(QStringLiteral("reviewNotes"));
        const auto *heading = dialog.findChild<QLabel *>(QStringLiteral("reviewFindingsHeading"));
        QVERIFY(lead && notes && heading);
        QCOMPARE(lead->text(), QStringLiteral("数据将从 旧库 导入到 新库 ,请确定是否正确"));
        QVERIFY(notes->text().contains(QStringLiteral("导入前先备份 新库。")));
        QVERIFY(notes->text().contains(QStringLiteral("整个导入是一个事务。")));
        QCOMPARE(heading->text(), QStringLiteral("导入前检查发现以下警告："));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto top = [&](const QWidget *w) { return w->mapTo(&dialog, QPoint(0, 0)).y(); };
        const auto *table = dialog.findChild<QTableView *>();
        const auto *list = dialog.findChild<QListWidget *>();
        QVERIFY(top(lead) < top(table));
        QVERIFY(top(table) < top(notes));
        QVERIFY(top(notes) < top(heading));
        QVERIFY(top(heading) < top(list));
    }

    void copyPutsTheTextOnTheClipboard_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<qkq::Review>("review");
        QTest::newRow("confirmation") << "confirmation" << question();
        QTest::newRow("check window") << "check" << checkReport();
    }

    void copyPutsTheTextOnTheClipboard()
    {
        QFETCH(QString, dialog);
        QFETCH(qkq::Review, review);
        QApplication::clipboard()->clear();
        QWidget owner;
        const std::unique_ptr<QDialog> shown = shownDialog(dialog, &owner);
        auto *copy = shown->findChild<QPushButton *>(QStringLiteral("btnCopy"));
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("复制"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), qkq::reviewText(review));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Pub_Card：现有 约 ")));
        QVERIFY(shown->isVisible());
    }

    // Return, wherever the focus is in the dialog, answers Cancel; only OK confirms.
    void returnCancelsTheConfirmation_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("as opened") << "";
        QTest::newRow("on the table") << "reviewTable";
        QTest::newRow("on the findings") << "reviewFindings";
    }

    void returnCancelsTheConfirmation()
    {
        QFETCH(QString, focus);
        QWidget owner;
        qkq::ui::ConfirmationDialog dialog(QStringLiteral("警告"), question(), &owner);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isDefault());
        QVERIFY(!buttons->button(QDialogButtonBox::Ok)->isDefault());
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        if (!focus.isEmpty())
            dialog.findChild<QWidget *>(focus)->setFocus();
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialogButtonBox::Cancel));
    }

    // The window's check opens the review in its own window, with its table.
    void windowShowsTheCheckAsATable()
    {
        auto fake = qkq::testing_support::fakeConnections();
        TForm2 form(qkq::ui::FieldDefaults {}, std::move(fake.connections));
        form.showCheck(QStringLiteral("导入前检查"), checkReport());
        qkq::ui::ReviewDialog *shown = form.review->lastDialog();
        QVERIFY(shown);
        QCOMPARE(shown->windowTitle(), QStringLiteral("导入前检查"));
        QCOMPARE(shown->text(), qkq::reviewText(checkReport()));
        auto *table = shown->findChild<QTableView *>(QStringLiteral("reviewTable"));
        QVERIFY(table);
        QCOMPARE(tableRows(*table), planOrder);
        shown->close();
    }
};

QTEST_MAIN(ReviewViewTest)
#include "tst_reviewview.moc"
