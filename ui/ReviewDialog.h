#pragma once

// A read-only text in a window of its own: the findings of the check or the SQL a run would send.
// The text can be selected and copied, not edited.

#include <QDialog>

class QPlainTextEdit;

namespace qkq::ui {

class ReviewDialog : public QDialog
{
    Q_OBJECT

public:
    ReviewDialog(const QString &title, const QString &text, QWidget *parent);

    QString text() const;

private:
    QPlainTextEdit *view_;
};

} // namespace qkq::ui
