#pragma once

// Ctrl-C and SIGTERM (Ctrl-C and Ctrl-Break on a Windows console) as a Qt signal on the thread
// that created the watch, for as long as it lives. The default action, ending the process, is
// off meanwhile: a run that is interrupted must still roll its copy back.

#include <QObject>

#include <memory>

#ifndef _WIN32
#include <csignal>
#endif

namespace qkq::cli {

class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    InterruptWatch();
    ~InterruptWatch() override;

    // Whether an interrupt came since the watch began, even where no event loop has delivered
    // interrupted() yet: e.g. to a prompt whose read the interrupt ended.
    bool seen() const;

signals:
    void interrupted();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// Whether an interrupt came since the latest watch began. Safe to ask on any thread, also while
// the interrupts are held back.
bool interruptArrived();

#ifndef _WIN32
// The signals an interrupt arrives as: SIGINT (Ctrl-C) and SIGTERM.
sigset_t interruptSignals();
#endif

// Keeps the interrupts away from the calling thread for its lifetime, so that threads started
// meanwhile inherit that and only the watching thread sees them.
class InterruptsBlocked
{
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked &) = delete;
    InterruptsBlocked &operator=(const InterruptsBlocked &) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace qkq::cli
