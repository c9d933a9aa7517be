#pragma once

// The run log beside the category boxes: a read-only pane with one line per finished copy, and
// the buttons that copy it to the clipboard or save it as a UTF-8 text file. The pane itself
// writes nothing unless the operator saves; a confirmed run's own record (RunRecord) is written
// as it goes, and the pane shows that file's path in a line of its own. GUI thread only.

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qkq::ui {

class RunLogPane : public QObject
{
    Q_OBJECT

public:
    // Places its controls on `panel` in the area right of the category boxes.
    explicit RunLogPane(QWidget *panel);

    void append(const QString &line);
    QString text() const;
    // Writes the log to the file as UTF-8; false, with the reason in `error`, when it could not.
    bool saveTo(const QString &path, QString *error) const;

    QPlainTextEdit *memLog;
    QPushButton *btnCopyLog;
    QPushButton *btnSaveLog;

signals:
    void saveFailed(const QString &message);

private:
    void copyToClipboard() const;
    void askAndSave();
};

} // namespace qkq::ui
