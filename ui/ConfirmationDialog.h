#pragma once

// The question before a run: its review (the direction first, the tables, the notes, the
// warnings) with 复制, 确定 and 取消. Cancel is the default button, so Return cancels, and Escape
// and closing the window cancel too. As a message box's, exec() returns the button pressed
// (QDialogButtonBox::Ok or Cancel), and 0 when the dialog was escaped or closed. GUI thread only.

#include <QDialog>

namespace qkq {
struct Review;
}

namespace qkq::ui {

class ReviewView;

class ConfirmationDialog : public QDialog
{
    Q_OBJECT

public:
    ConfirmationDialog(const QString &caption, const Review &review, QWidget *parent);

    // The review as the command line prints it.
    QString text() const;

private:
    ReviewView *view_;
};

} // namespace qkq::ui
