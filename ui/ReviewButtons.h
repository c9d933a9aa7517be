#pragma once

// The 检查 and SQL… buttons left of the Start button. 检查 makes the check a run makes before its
// first delete and lists the findings; SQL… shows the batches a run would send now. Both only
// read, and each shows its result in a read-only window that does not block the main window.
// GUI thread only.

#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

namespace qkq {
class Connections;
class Operator;
} // namespace qkq

namespace qkq::ui {

class ReviewDialog;

class ReviewButtons : public QObject
{
    Q_OBJECT

public:
    // The buttons go into `panel`; `op` is the window, whose fields and ticks are read when a
    // button is pressed.
    ReviewButtons(QWidget *panel, Operator &op, Connections &connections);

    // Off while a run uses the connections on its own thread.
    void setEnabled(bool enabled);

    QPushButton *btnCheck;
    QPushButton *btnSql;
    // The window the last press opened, while it is open.
    ReviewDialog *lastDialog() const;

private:
    void check();
    void showSql();
    void show(const QString &title, const QString &text);

    QWidget *panel_;
    Operator &op_;
    Connections &connections_;
    QPointer<ReviewDialog> lastDialog_;
};

} // namespace qkq::ui
