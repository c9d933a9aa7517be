#pragma once

// The strip under the Start button during a run: a progress bar of the steps finished, and the
// running time of the copy in flight, counted on the window's own clock so that a copy that
// runs for minutes on the server is visibly alive. GUI thread only.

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
    void copyStarted(const QString &targetTable);
    // The run has ended: the bar keeps its last state, the clock stops.
    void stop();

    QProgressBar *barProgress;
    QLabel *lblCopyTime;

private:
    void showCopyTime();

    QString table_;
    QElapsedTimer copyTime_;
    QTimer tick_;
};

} // namespace qkq::ui
