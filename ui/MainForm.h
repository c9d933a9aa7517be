#pragma once

// The operator's one window: five connection fields, six category check boxes, the Start button,
// the warning note and the status line, and during a job the Cancel button, the progress strip
// and the run log. 开始导入, 检查 and SQL… each read the fields and boxes once and start a job on
// the request (a run, a check, a preview) on a thread of its own (RunThread); the window is the
// job's operator and only shows and asks. While a job runs, the fields are read-only and only the
// boxes of its categories can be changed, and only unticked. The two database fields list the
// server's databases when opened (DatabaseLists). All members are for the GUI thread only.

#include "DatabaseField.h"
#include "FieldDefaults.h"
#include "db/ClientSettings.h"
#include "migration/Run.h"
#include "migration/link/Connections.h"
#include "migration/operator/Operator.h"
#include "migration/record/RecordFile.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;

namespace qkq {
class RunThread;
}
namespace qkq::ui {
class DatabaseLists;
class ReviewButtons;
class RunLogPane;
class RunProgressView;
} // namespace qkq::ui

class TForm2 : public QWidget, public qkq::Operator
{
    Q_OBJECT

public:
    // A confirmed run's record goes to `recordPlace` (see RunRecord); its path shows in the log.
    TForm2(const qkq::ui::FieldDefaults &defaults, const qkq::db::ClientSettings &clientSettings,
           const qkq::RecordPlace &recordPlace = {}, QWidget *parent = nullptr);
    // Runs on the given connections, e.g. ones whose links a test supplies.
    TForm2(const qkq::ui::FieldDefaults &defaults, std::unique_ptr<qkq::Connections> connections,
           const qkq::RecordPlace &recordPlace = {}, QWidget *parent = nullptr);
    ~TForm2() override;

    QString fieldText(qkq::Field field) const override;
    bool isTicked(qkq::CategoryId category) const override;
    bool isOptionTicked(qkq::RunOption option) const override;
    void setStatus(const QString &text) override;
    void setActivity(const QString &text) override;
    void setStartEnabled(bool enabled) override;
    bool confirm(const QString &caption, const qkq::Review &question) override;
    void showMessage(const QString &text) override;
    void showCheck(const QString &title, const qkq::Review &report) override;
    void showReport(const QString &title, const QString &text) override;
    void setProgress(int finished, int total) override;
    void copyStarted(const QString &targetTable) override;
    void appendLog(const QString &line) override;

    QCheckBox *checkBoxFor(qkq::CategoryId category) const;
    // A job (a run, a check or a preview) is going.
    bool isRunning() const;

    // Caption of the plain message box: the program file's name up to its first dot, every
    // letter after the first in lower case.
    static QString applicationTitle(const QString &programPath);

    QFrame *pnl1;
    QGroupBox *grp2;
    QLabel *lbl11;
    QLabel *lbl15;
    QLabel *lbl16;
    QLabel *lbl17;
    QLabel *lbl1;
    QLineEdit *edtSqlAddress;
    qkq::ui::DatabaseField *edtCsDBName; // with the server's databases to pick from
    QLineEdit *edtPsw;
    QLineEdit *edtUserNo;
    qkq::ui::DatabaseField *edtBsDBName;

    QFrame *pnl2;
    QCheckBox *chkRS;
    QPushButton *btnStart;
    QCheckBox *chkKP;
    QCheckBox *chkYKJF;
    QCheckBox *chkLSCJF;
    QCheckBox *chkQY;
    QCheckBox *chkCNCL;
    QCheckBox *chkBackup; // 导入前备份BS库
    QCheckBox *chkCommitEach; // 每表单独提交
    QCheckBox *chkVerify; // 导入后逐行核对
    QLabel *lbl2;
    QLabel *lbl3;
    QPushButton *btnCancel;
    qkq::ui::RunProgressView *progress;
    qkq::ui::RunLogPane *log;
    qkq::ui::ReviewButtons *review; // 检查 and SQL…, left of btnStart

signals:
    // A job has ended; another may start. Start may be pressed again if it is enabled.
    void jobFinished(qkq::JobKind kind, qkq::RunOutcome outcome);
    // The same, for the runs that Start began.
    void runFinished(qkq::RunOutcome outcome);
    // The operator answered OK to a run's question: the run goes on with `request`.
    void runConfirmed(const qkq::RunRequest &request);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The run uses the window until it ends, so a close during a run asks whether to cancel
    // and quit; on yes the run is cancelled and the window closes once its copy has rolled back.
    void closeEvent(QCloseEvent *event) override;

    // Shows a dialog of the run modally (a message box, or the confirmation before a run) and
    // returns the standard button pressed. Tests replace it so that no dialog waits for a person.
    virtual int execDialog(QDialog &dialog);

private:
    // The OK/Cancel question box; true for OK.
    bool askOkCancel(const QString &caption, const QString &text);
    void btnStartClick();
    void btnCancelClick();
    void startJob(qkq::JobKind kind);
    void jobEnded(qkq::JobKind kind, const qkq::JobResult &result);
    // While a job runs on a request, nothing typed or ticked may differ from it.
    void holdInputsTo(const qkq::RunRequest &request);
    void releaseInputs();
    void categoryToggled(qkq::CategoryId category, bool ticked);
    void buildConnectionPanel(const qkq::ui::FieldDefaults &defaults);
    void buildCategoryPanel();
    void chainTabOrder();
    void nameControls();
    void arrangePanels();

    std::unique_ptr<qkq::Connections> connections_;
    std::unique_ptr<qkq::RunThread> jobs_;
    std::unique_ptr<qkq::ui::DatabaseLists> databaseLists_;
    std::optional<qkq::RunRequest> running_; // the request of the job going
    qkq::JobKind runningKind_ = qkq::JobKind::Run; // the job going, while running_ is set
    bool cancelling_ = false;
    bool startWasEnabled_ = true; // before a check or a preview held it
    // The operator chose to quit during a run: no more dialogs, close when it ends.
    bool quitAfterRun_ = false;
};
