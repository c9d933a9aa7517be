#pragma once

// Runs jobs (a run, a check, a preview) on a thread of its own, so that the operator's thread
// (the window's, or the command line's) stays free however long a login or a copy takes. Every
// call a job makes of the operator is carried to the operator's thread and waited for, so the
// operator is only ever called on its own thread, in the order the job made the calls. That
// thread must therefore keep its event loop running until finished() arrives. Create, start and
// destroy it on the operator's thread; cancel() from any thread.
//
// A run, once confirmed, leaves its record (RunRecord) in the place given; a check and a preview
// change nothing and leave none.

#include "Run.h"
#include "migration/record/RecordFile.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace qkq {

class Connections;

class RunThread : public QObject
{
    Q_OBJECT

public:
    RunThread(Operator &op, Connections &connections, const Catalogue &catalogue,
              RecordPlace recordPlace = {}, QObject *parent = nullptr);
    // A job still going is cancelled and waited for, answering its calls meanwhile; then the
    // thread ends, so nothing of it outlives the operator.
    ~RunThread() override;

    bool isBusy() const { return busy_; }
    // Starts the job on the request; false, and nothing started, while another one runs.
    bool start(JobKind kind, const RunRequest &request);
    // Cancels the job in flight as Connections::cancel() says; nothing when none runs.
    void cancel();

signals:
    // Whatever the ending: once per job, on the operator's thread, after its last call there.
    void finished(qkq::JobKind kind, const qkq::JobResult &result);

private:
    Operator &op_;
    Connections &connections_;
    const Catalogue &catalogue_;
    const RecordPlace recordPlace_;
    QThread thread_;
    // Lives on the job's thread; the jobs run there.
    std::unique_ptr<QObject> jobHome_;
    std::atomic_bool busy_ = false;
};

} // namespace qkq

Q_DECLARE_METATYPE(qkq::JobResult)
