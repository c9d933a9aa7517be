#pragma once

// A job's result in a window of its own: the check's review (see ReviewView) with 复制, or the
// SQL a run would send as a read-only text. Either can be copied, not edited.

#include <QDialog>

namespace qkq {
struct Review;
}

namespace qkq::ui {

class ReviewDialog : public QDialog
{
    Q_OBJECT

public:
    ReviewDialog(const QString &title, const QString &text, QWidget *parent);
    ReviewDialog(const QString &title, const Review &review, QWidget *parent);

    // What the window shows, as text; a review as the command line prints it.
    QString text() const;

private:
    ReviewDialog(const QString &title, QWidget *content, QWidget *parent);

    QWidget *content_; // a ReviewView or a QPlainTextEdit
};

} // namespace qkq::ui
