#include "ReviewButtons.h"

#include "ReviewDialog.h"

#include <QPushButton>

namespace qkq::ui {

namespace {

// Secondary to Start: ordinary buttons in the style's own height, in a row that ends next to
// Start and is centred on its height, so that the group reads 检查, SQL…, 开始导入.
void placeBesideStart(QPushButton *check, QPushButton *sql)
{
    constexpr int startLeft = 356;
    constexpr int startMiddle = 283 + 87 / 2;
    constexpr int gapToStart = 16;
    constexpr int gapBetween = 10;
    constexpr int smallestWidth = 100;
    constexpr int smallestHeight = 30;
    int right = startLeft - gapToStart;
    for (QPushButton *button : {sql, check}) {
        const QSize size = button->sizeHint().expandedTo(QSize(smallestWidth, smallestHeight));
        button->setGeometry(right - size.width(), startMiddle - size.height() / 2, size.width(),
                            size.height());
        right -= size.width() + gapBetween;
    }
}

} // namespace

ReviewButtons::ReviewButtons(QWidget *panel)
    : QObject(panel), btnCheck(new QPushButton(QStringLiteral("检查"), panel)),
      btnSql(new QPushButton(QStringLiteral("SQL…"), panel)), panel_(panel)
{
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnSql->setObjectName(QStringLiteral("btnSql"));
    placeBesideStart(btnCheck, btnSql);
}

void ReviewButtons::setEnabled(bool enabled)
{
    btnCheck->setEnabled(enabled);
    btnSql->setEnabled(enabled);
}

ReviewDialog *ReviewButtons::lastDialog() const
{
    return lastDialog_;
}

void ReviewButtons::show(const QString &title, const Review &review)
{
    open(new ReviewDialog(title, review, panel_->window()));
}

void ReviewButtons::show(const QString &title, const QString &text)
{
    open(new ReviewDialog(title, text, panel_->window()));
}

void ReviewButtons::open(ReviewDialog *dialog)
{
    if (lastDialog_)
        lastDialog_->close();
    lastDialog_ = dialog;
    lastDialog_->open();
}

} // namespace qkq::ui
