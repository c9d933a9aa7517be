#include "ReviewView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qkq::ui {

namespace {

// The table and the list ask for the room their rows take and make do with this many rows'
// height on a small screen, scrolling the rest; the sentences around them never give way.
constexpr int fewestRowsShown = 4;

constexpr int sortKeyRole = Qt::UserRole; // the name, or the count; none where it is unknown
constexpr int totalsRole = Qt::UserRole + 1;

// The numbers as a Chinese Windows writes them, 1,234,567, whatever the system's locale.
QString countCell(std::optional<qint64> count, bool approximate)
{
    if (!count)
        return QStringLiteral("无法统计");
    const QString number = QLocale(QLocale::Chinese, QLocale::China).toString(*count);
    return approximate ? QStringLiteral("约 ") + number : number;
}

QStandardItem *nameItem(const QString &name)
{
    auto *item = new QStandardItem(name);
    item->setData(name, sortKeyRole);
    return item;
}

QStandardItem *countItem(std::optional<qint64> count, bool approximate)
{
    auto *item = new QStandardItem(countCell(count, approximate));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (count)
        item->setData(*count, sortKeyRole);
    return item;
}

QList<QStandardItem *> totalsRow(const QList<TableRowCount> &counts)
{
    const RowCountTotals totals = rowCountTotals(counts);
    const QList<QStandardItem *> row {
        new QStandardItem(totals.leavesOutUncounted ? QStringLiteral("合计（不含无法统计的表）")
                                                    : QStringLiteral("合计")),
        countItem(totals.now, totals.nowApproximate),
        countItem(totals.coming, totals.comingApproximate)};
    for (QStandardItem *item : row) {
        item->setData(true, totalsRole);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    return row;
}

// Sorts the tables by the clicked column, names by the locale, unknown counts before every
// number; the totals row stays last in either direction.
class TotalsLastSort : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const bool leftTotals = left.data(totalsRole).toBool();
        const bool rightTotals = right.data(totalsRole).toBool();
        if (leftTotals || rightTotals) {
            // Descending order puts what is less last.
            return sortOrder() == Qt::AscendingOrder ? !leftTotals : !rightTotals;
        }
        const QVariant l = left.data(sortKeyRole);
        const QVariant r = right.data(sortKeyRole);
        if (left.column() == 0)
            return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
        if (!l.isValid() || !r.isValid())
            return !l.isValid() && r.isValid();
        return l.toLongLong() < r.toLongLong();
    }
};

QTableView *makeTable(const QList<TableRowCount> &counts, QWidget *parent)
{
    auto *model = new QStandardItemModel(0, 3, parent);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("目标表"), QStringLiteral("现有行数"), QStringLiteral("将导入行数")});
    for (const TableRowCount &c : counts)
        model->appendRow({nameItem(c.targetTable), countItem(c.now, c.nowApproximate),
                          countItem(c.coming, c.comingApproximate)});
    model->appendRow(totalsRow(counts));

    auto *sorted = new TotalsLastSort(parent);
    sorted->setSourceModel(model);
    auto *table = new QTableView(parent);
    table->setObjectName(QStringLiteral("reviewTable"));
    table->setModel(sorted);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (const int column : {1, 2}) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        QStandardItem *title = model->horizontalHeaderItem(column);
        title->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The biggest tables are what one looks for: the first click puts them first.
        title->setData(Qt::DescendingOrder, Qt::InitialSortOrderRole);
    }
    // The plan's order until a header is clicked; a third click brings it back.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    table->setSortingEnabled(true);
    QHeaderView *rows = table->verticalHeader();
    rows->setMinimumSectionSize(table->fontMetrics().height() + 6);
    rows->setDefaultSectionSize(rows->minimumSectionSize());
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setMinimumHeight(header->sizeHint().height()
                            + rows->defaultSectionSize()
                                * std::min(fewestRowsShown, model->rowCount())
                            + 2 * table->frameWidth());
    return table;
}

QListWidget *makeFindingList(const QList<Finding> &findings, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("reviewFindings"));
    list->setWordWrap(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const Finding &finding : errorsFirst(findings)) {
        const bool error = finding.severity == Severity::Error;
        auto *item
            = new QListWidgetItem(list->style()->standardIcon(error ? QStyle::SP_MessageBoxCritical
                                                                    : QStyle::SP_MessageBoxWarning),
                                  findingText(finding), list);
        item->setToolTip(error ? QStringLiteral("错误") : QStringLiteral("警告"));
    }
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    list->setMinimumHeight(list->sizeHintForRow(0) * std::min(fewestRowsShown, list->count())
                           + 2 * list->frameWidth());
    return list;
}

QLabel *makeParagraph(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ReviewView::ReviewView(const Review &review, QWidget *parent)
    : QWidget(parent), text_(reviewText(review))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeParagraph(review.lead, "reviewLead", this));
    const bool findingsUnderLead = review.findingsPlace == Review::FindingsPlace::UnderLead;
    if (findingsUnderLead && !review.findings.isEmpty())
        layout->addWidget(makeFindingList(review.findings, this));
    if (!review.counts.isEmpty())
        layout->addWidget(makeTable(review.counts, this), 1);
    if (!review.notes.isEmpty())
        layout->addWidget(
            makeParagraph(review.notes.join(QStringLiteral("\n\n")), "reviewNotes", this));
    if (!findingsUnderLead && !review.findings.isEmpty()) {
        layout->addWidget(makeParagraph(review.findingsHeading, "reviewFindingsHeading", this));
        layout->addWidget(makeFindingList(review.findings, this));
    }
    layout->addStretch(review.counts.isEmpty() ? 1 : 0);
}

QString ReviewView::text() const
{
    return text_;
}

void addCopyButton(QDialogButtonBox &buttons, const ReviewView &view)
{
    QPushButton *copy = buttons.addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopy"));
    // Return and Space on the dialog must not copy in place of its default button.
    copy->setAutoDefault(false);
    QObject::connect(copy, &QPushButton::clicked, &view,
                     [&view] { QApplication::clipboard()->setText(view.text()); });
}

} // namespace qkq::ui
