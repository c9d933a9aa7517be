#include "ReviewDialog.h"

#include "DialogButtons.h"
#include "ReviewView.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qkq::ui {

namespace {

QPlainTextEdit *makeTextView(const QString &text)
{
    auto *view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    return view;
}

} // namespace

ReviewDialog::ReviewDialog(const QString &title, const QString &text, QWidget *parent)
    : ReviewDialog(title, makeTextView(text), parent)
{ }

ReviewDialog::ReviewDialog(const QString &title, const Review &review, QWidget *parent)
    : ReviewDialog(title, new ReviewView(review), parent)
{ }

ReviewDialog::ReviewDialog(const QString &title, QWidget *content, QWidget *parent)
    : QDialog(parent), content_(content)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    content->setParent(this);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    if (const auto *review = qobject_cast<ReviewView *>(content))
        addCopyButton(*buttons, *review);
    useChineseButtonTexts(*buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addWidget(buttons);
    resize(760, 520);
}

QString ReviewDialog::text() const
{
    if (const auto *review = qobject_cast<const ReviewView *>(content_))
        return review->text();
    return static_cast<const QPlainTextEdit *>(content_)->toPlainText();
}

} // namespace qkq::ui
