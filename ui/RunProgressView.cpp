#include "RunProgressView.h"

#include <QLabel>
#include <QProgressBar>

namespace qkq::ui {

RunProgressView::RunProgressView(QWidget *panel) : QObject(panel)
{
    barProgress = new QProgressBar(panel);
    barProgress->setGeometry(53, 377, 556, 17);
    barProgress->setFormat(QStringLiteral("%v/%m"));
    barProgress->setRange(0, 1);
    barProgress->setValue(0);
    barProgress->hide();
    lblCopyTime = new QLabel(panel);
    lblCopyTime->setGeometry(53, 398, 556, 16);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    lblCopyTime->setObjectName(QStringLiteral("lblCopyTime"));

    tick_.setInterval(200);
    connect(&tick_, &QTimer::timeout, this, &RunProgressView::showTime);
}

void RunProgressView::setProgress(int finished, int total)
{
    barProgress->show();
    // An empty range would make the bar a busy indicator.
    barProgress->setRange(0, qMax(total, 1));
    barProgress->setValue(finished);
}

void RunProgressView::setActivity(const QString &text)
{
    if (text.isEmpty()) {
        stop();
        return;
    }
    activity_ = text;
    time_.start();
    showTime();
    tick_.start();
}

void RunProgressView::copyStarted(const QString &targetTable)
{
    setActivity(QStringLiteral("正在导入 %1").arg(targetTable));
}

void RunProgressView::stop()
{
    tick_.stop();
    lblCopyTime->clear();
}

void RunProgressView::showTime()
{
    lblCopyTime->setText(
        QStringLiteral("%1，已用时 %2 秒...").arg(activity_).arg(time_.elapsed() / 1000));
}

} // namespace qkq::ui
