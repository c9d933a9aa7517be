#pragma once

// Runs one migration on a thread of its own, so that the operator's thread (the window's) stays
// free through every copy. Create it on the operator's thread, move it to a QThread and call
// run() there. Every call the run makes of the operator is carried to the operator's thread and
// waited for, so the operator is only ever called on its own thread, in the order the run made
// the calls. That thread must therefore keep its event loop running until finished() arrives:
// waiting there for the run's thread to end would deadlock.

#include "Category.h"
#include "Run.h"

#include <QObject>

#include <memory>
#include <mutex>

namespace qkq {

class Connections;
class Operator;

class RunWorker : public QObject
{
    Q_OBJECT

public:
    RunWorker(Operator &op, Connections &connections, const Catalogue &catalogue);
    ~RunWorker() override;

    // On the worker's thread: the whole run, from opening the connections to the last message.
    void run();

    // Any thread. Cancels the statement in flight through the driver and ends the run before
    // its next step. Before run() has started, the run ends as soon as it starts; after it has
    // ended, nothing happens.
    void cancel();

signals:
    // Whatever the ending: emitted once, as the last thing run() does.
    void finished(qkq::RunOutcome outcome);

private:
    enum class State { NotStarted, Running, Ended };

    Operator &op_;
    Connections &connections_;
    const Catalogue &catalogue_;
    // Lives on the operator's thread; the run's calls of the operator are delivered to it.
    std::unique_ptr<QObject> operatorHome_;

    std::mutex stateMutex_;
    State state_ = State::NotStarted;
    bool cancelBeforeStart_ = false;
};

} // namespace qkq
