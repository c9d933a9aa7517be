#pragma once

// The 检查 and SQL… buttons left of the Start button, and the read-only windows their results
// open in. The window starts the jobs behind them (a check, a preview) on its run thread; this
// only places the buttons and shows what a job reported, in a window that does not block the
// main one. GUI thread only.

#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

namespace qkq {
struct Review;
}

namespace qkq::ui {

class ReviewDialog;

class ReviewButtons : public QObject
{
    Q_OBJECT

public:
    // The buttons go into `panel`.
    explicit ReviewButtons(QWidget *panel);

    // Off while a job uses the connections on its own thread.
    void setEnabled(bool enabled);
    // A job's result in its own read-only window, the check's review or the preview's SQL; the
    // previous one closes.
    void show(const QString &title, const Review &review);
    void show(const QString &title, const QString &text);

    QPushButton *btnCheck;
    QPushButton *btnSql;
    // The window the last result opened, while it is open.
    ReviewDialog *lastDialog() const;

private:
    void open(ReviewDialog *dialog);

    QWidget *panel_;
    QPointer<ReviewDialog> lastDialog_;
};

} // namespace qkq::ui
