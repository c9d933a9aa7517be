#pragma once

// The strip under the Start button during a job: a progress bar of the steps finished, and what
// the job does now (a login, the check, the copy in flight) with its running time, counted on the
// window's own clock so that a login or a copy that takes minutes on the server is visibly alive.
// GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;
class QWidget;

namespace qkq::ui {

class RunProgressView : public QObject
{
    Q_OBJECT

public:
    // Places its controls on `panel` between the Start button and the status line.
    explicit RunProgressView(QWidget *panel);

    void setProgress(int finished, int total);
    // Empty when the job has nothing more to do: the clock stops and the line clears.
    void setActivity(const QString &text);
    void copyStarted(const QString &targetTable);
    // The job has ended: the bar keeps its last state, the clock stops.
    void stop();

    QProgressBar *barProgress;
    QLabel *lblCopyTime;

private:
    void showTime();

    QString activity_;
    QElapsedTimer time_;
    QTimer tick_;
};

} // namespace qkq::ui
