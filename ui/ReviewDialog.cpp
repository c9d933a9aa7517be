#include "ReviewDialog.h"

#include "DialogButtons.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qkq::ui {

ReviewDialog::ReviewDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent), view_(new QPlainTextEdit(this))
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setPlainText(text);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    useChineseButtonTexts(*buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(buttons);
    resize(760, 520);
}

QString ReviewDialog::text() const
{
    return view_->toPlainText();
}

} // namespace qkq::ui
