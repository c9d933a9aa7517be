#include "RunThread.h"

#include "migration/link/Connections.h"
#include "migration/record/RunRecord.h"

#include <QEventLoop>

#include <optional>

#include <type_traits>

namespace qkq {
namespace {

// The operator as the job sees it on its own thread: each call runs on the operator's thread and
// the job waits for it.
class OperatorOnItsThread final : public Operator
{
public:
    OperatorOnItsThread(Operator &op, QObject &home) : op_(op), home_(home) { }

    QString fieldText(Field field) const override
    {
        return onHome([&] { return op_.fieldText(field); });
    }
    bool isTicked(CategoryId category) const override
    {
        return onHome([&] { return op_.isTicked(category); });
    }
    bool isOptionTicked(RunOption option) const override
    {
        return onHome([&] { return op_.isOptionTicked(option); });
    }
    void setStatus(const QString &text) override
    {
        onHome([&] { op_.setStatus(text); });
    }
    void setActivity(const QString &text) override
    {
        onHome([&] { op_.setActivity(text); });
    }
    void setStartEnabled(bool enabled) override
    {
        onHome([&] { op_.setStartEnabled(enabled); });
    }
    bool confirm(const QString &caption, const Review &review) override
    {
        return onHome([&] { return op_.confirm(caption, review); });
    }
    void showMessage(const QString &text) override
    {
        onHome([&] { op_.showMessage(text); });
    }
    void showCheck(const QString &title, const Review &review) override
    {
        onHome([&] { op_.showCheck(title, review); });
    }
    void showReport(const QString &title, const QString &text) override
    {
        onHome([&] { op_.showReport(title, text); });
    }
    void setProgress(int finished, int total) override
    {
        onHome([&] { op_.setProgress(finished, total); });
    }
    void copyStarted(const QString &targetTable) override
    {
        onHome([&] { op_.copyStarted(targetTable); });
    }
    void appendLog(const QString &line) override
    {
        onHome([&] { op_.appendLog(line); });
    }

private:
    template<class Call> std::invoke_result_t<Call> onHome(Call call) const
    {
        if (QThread::currentThread() == home_.thread())
            return call();
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            QMetaObject::invokeMethod(&home_, call, Qt::BlockingQueuedConnection);
        } else {
            std::invoke_result_t<Call> result {};
            QMetaObject::invokeMethod(
                &home_, [&] { result = call(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    Operator &op_;
    QObject &home_;
};

RecordSubject recordSubject(const RunRequest &request, const Catalogue &catalogue,
                            const Connections &connections)
{
    RecordSubject subject {QDateTime::currentDateTime(),
                           request.sqlAddress,
                           request.userNo,
                           request.csDbName,
                           request.bsDbName,
                           connections.settings().driver,
                           {},
                           {}};
    const auto yesNo
        = [](bool ticked) { return ticked ? QStringLiteral("是") : QStringLiteral("否"); };
    subject.options = QStringLiteral("导入前备份BS库：%1，每表单独提交：%2，导入后逐行核对：%3")
                          .arg(yesNo(request.backupTarget), yesNo(request.commitEachTable),
                               yesNo(request.verifyCopies));
    for (const Category &category : catalogue) {
        if (request.includes(category.id))
            subject.categories << RecordedCategory {category.id, category.caption};
    }
    return subject;
}

// The outcome as the record's last line says it; a failed run says what BS holds.
QString outcomeText(const JobResult &result)
{
    switch (result.outcome) {
    case RunOutcome::Finished:
        return QStringLiteral("导入完成");
    case RunOutcome::SourceConnectFailed:
        return QStringLiteral("连接CS数据库失败");
    case RunOutcome::TargetConnectFailed:
        return QStringLiteral("连接BS数据库失败");
    case RunOutcome::Declined:
        return QStringLiteral("操作员取消了导入");
    case RunOutcome::Cancelled:
        return QStringLiteral("导入已取消");
    case RunOutcome::CopyFailed:
        return result.targetState.isEmpty()
            ? QStringLiteral("导入出错，目标数据库可能只导入了一部分")
            : QStringLiteral("导入出错，") + result.targetState;
    case RunOutcome::Refused:
        return QStringLiteral("导入前检查发现错误，导入没有开始");
    case RunOutcome::BackupFailed:
        return QStringLiteral("备份BS数据库失败，导入没有开始，两个数据库都没有改动");
    }
    Q_UNREACHABLE();
}

} // namespace

RunThread::RunThread(Operator &op, Connections &connections, const Catalogue &catalogue,
                     RecordPlace recordPlace, QObject *parent)
    : QObject(parent), op_(op), connections_(connections), catalogue_(catalogue),
      recordPlace_(std::move(recordPlace)), jobHome_(std::make_unique<QObject>())
{
    qRegisterMetaType<qkq::JobKind>();
    qRegisterMetaType<qkq::JobResult>();
    jobHome_->moveToThread(&thread_);
}

RunThread::~RunThread()
{
    if (busy_) {
        QEventLoop untilEnded;
        connect(this, &RunThread::finished, &untilEnded, &QEventLoop::quit);
        cancel();
        if (busy_)
            untilEnded.exec();
    }
    thread_.quit();
    thread_.wait();
    // Deleted after its thread has ended, on the thread that owns this.
    jobHome_.reset();
}

bool RunThread::start(JobKind kind, const RunRequest &request)
{
    if (busy_.exchange(true))
        return false;
    connections_.clearCancel();
    if (!thread_.isRunning())
        thread_.start();
    QMetaObject::invokeMethod(jobHome_.get(), [this, kind, request] {
        OperatorOnItsThread onItsThread(op_, *this);
        // The record's file is written here, on the job's thread, never holding up the operator.
        std::optional<RunRecord> record;
        if (kind == JobKind::Run)
            record.emplace(onItsThread, recordSubject(request, catalogue_, connections_),
                           recordFolders(recordPlace_));
        Operator &op = record ? static_cast<Operator &>(*record) : onItsThread;
        const JobResult result = runJob(kind, request, op, connections_, catalogue_);
        if (record)
            record->finish(outcomeText(result));
        QMetaObject::invokeMethod(
            this,
            [this, kind, result] {
                busy_ = false;
                emit finished(kind, result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void RunThread::cancel()
{
    if (busy_)
        connections_.cancel();
}

} // namespace qkq
