#include "ConfirmationDialog.h"

#include "DialogButtons.h"
#include "ReviewView.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qkq::ui {

namespace {

// Wide enough for the notes to wrap into a few lines rather than many.
constexpr int smallestWidth = 640;

} // namespace

ConfirmationDialog::ConfirmationDialog(const QString &caption, const Review &review,
                                       QWidget *parent)
    : QDialog(parent), view_(new ReviewView(review, this))
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("confirmationDialog"));

    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    addCopyButton(*buttons, *view_);
    useChineseButtonTexts(*buttons);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setDefault(true);
    cancel->setFocus();
    connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton *button) {
        if (const QDialogButtonBox::StandardButton which = buttons->standardButton(button))
            done(which);
    });

    auto *content = new QHBoxLayout;
    content->addWidget(icon);
    content->addWidget(view_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(content, 1);
    layout->addWidget(buttons);
    setMinimumWidth(smallestWidth);
}

QString ConfirmationDialog::text() const
{
    return view_->text();
}

} // namespace qkq::ui
