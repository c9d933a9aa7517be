#include "RunWorker.h"

#include "Connections.h"
#include "Operator.h"

#include <QThread>

#include <type_traits>

namespace qkq {
namespace {

// The operator as the run sees it on the worker's thread: each call runs on the operator's own
// thread and the run waits for it. The run's own thread has no window events to let through.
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
    void setStatus(const QString &text) override
    {
        onHome([&] { op_.setStatus(text); });
    }
    void setStartEnabled(bool enabled) override
    {
        onHome([&] { op_.setStartEnabled(enabled); });
    }
    bool confirm(const QString &caption, const QString &text) override
    {
        return onHome([&] { return op_.confirm(caption, text); });
    }
    void showMessage(const QString &text) override
    {
        onHome([&] { op_.showMessage(text); });
    }
    void processEvents() override { }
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

} // namespace

RunWorker::RunWorker(Operator &op, Connections &connections, const Catalogue &catalogue)
    : op_(op), connections_(connections), catalogue_(catalogue),
      operatorHome_(std::make_unique<QObject>())
{ }

RunWorker::~RunWorker() = default;

void RunWorker::run()
{
    {
        const std::lock_guard lock(stateMutex_);
        state_ = State::Running;
        connections_.clearCancel();
        if (cancelBeforeStart_)
            connections_.cancel();
    }
    OperatorOnItsThread op(op_, *operatorHome_);
    const RunOutcome outcome = runMigration(op, connections_, catalogue_);
    {
        const std::lock_guard lock(stateMutex_);
        state_ = State::Ended;
        connections_.clearCancel();
    }
    emit finished(outcome);
}

void RunWorker::cancel()
{
    const std::lock_guard lock(stateMutex_);
    switch (state_) {
    case State::NotStarted:
        cancelBeforeStart_ = true;
        break;
    case State::Running:
        connections_.cancel();
        break;
    case State::Ended:
        break;
    }
}

} // namespace qkq
