#include "RunLogPane.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>

namespace qkq::ui {

RunLogPane::RunLogPane(QWidget *panel) : QObject(panel)
{
    memLog = new QPlainTextEdit(panel);
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setGeometry(200, 12, 560, 190);
    btnCopyLog = new QPushButton(QStringLiteral("复制日志"), panel);
    btnCopyLog->setGeometry(200, 208, 100, 26);
    btnSaveLog = new QPushButton(QStringLiteral("保存日志…"), panel);
    btnSaveLog->setGeometry(310, 208, 100, 26);

    memLog->setObjectName(QStringLiteral("memLog"));
    btnCopyLog->setObjectName(QStringLiteral("btnCopyLog"));
    btnSaveLog->setObjectName(QStringLiteral("btnSaveLog"));

    connect(btnCopyLog, &QPushButton::clicked, this, &RunLogPane::copyToClipboard);
    connect(btnSaveLog, &QPushButton::clicked, this, &RunLogPane::askAndSave);
}

void RunLogPane::append(const QString &line)
{
    memLog->appendPlainText(line);
}

QString RunLogPane::text() const
{
    return memLog->toPlainText();
}

bool RunLogPane::saveTo(const QString &path, QString *error) const
{
    // Written beside and renamed into place: a failed save never leaves half a log behind.
    QSaveFile file(path);
    QByteArray bytes = text().toUtf8();
    if (!bytes.isEmpty())
        bytes += '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void RunLogPane::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(text());
}

void RunLogPane::askAndSave()
{
    const QString path
        = QFileDialog::getSaveFileName(memLog->window(), QStringLiteral("保存日志"),
                                       QStringLiteral("迁库日志.txt"),
                                       QStringLiteral("文本文件 (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        emit saveFailed(QStringLiteral("保存日志失败:") + error);
}

} // namespace qkq::ui
