#include "Interrupts.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <mutex>
#else
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace qkq::cli {

#ifdef _WIN32

namespace {

// Windows calls the handler on a thread of its own while the watch may be going away on its
// thread: the watch is read and posted to under one lock, which its destructor takes too.
std::mutex watchingMutex;
InterruptWatch *watching = nullptr;
std::atomic_bool interruptSeen = false;

BOOL WINAPI onConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    interruptSeen = true;
    const std::lock_guard lock(watchingMutex);
    if (watching)
        QMetaObject::invokeMethod(watching, &InterruptWatch::interrupted, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

struct InterruptWatch::Private
{
};

InterruptWatch::InterruptWatch() : d_(std::make_unique<Private>())
{
    interruptSeen = false;
    {
        const std::lock_guard lock(watchingMutex);
        watching = this;
    }
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    const std::lock_guard lock(watchingMutex);
    watching = nullptr;
}

// Console control events arrive on a thread of their own, never on the run's.
struct InterruptsBlocked::Private
{
};

InterruptsBlocked::InterruptsBlocked() = default;
InterruptsBlocked::~InterruptsBlocked() = default;

#else

namespace {

// The handler may only do async-signal-safe things: it writes one byte into a pipe, which the
// watch reads on its own thread. The pipe's end is read there while the watch's thread may change
// it: a lock-free atomic is safe to read in a handler.
std::atomic<int> wakeWriteEnd = -1;
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic_bool interruptSeen = false;
static_assert(std::atomic_bool::is_always_lock_free);

void onSignal(int)
{
    interruptSeen = true;
    const int end = wakeWriteEnd.load();
    if (end >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(end, &byte, 1);
    }
}

} // namespace

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

struct InterruptWatch::Private
{
    int pipe[2] = {-1, -1};
    struct sigaction previousInt
    {
    };
    struct sigaction previousTerm
    {
    };
    std::unique_ptr<QSocketNotifier> notifier;
};

InterruptWatch::InterruptWatch() : d_(std::make_unique<Private>())
{
    interruptSeen = false;
    if (::pipe(d_->pipe) != 0)
        return;
    for (const int end : d_->pipe)
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    wakeWriteEnd = d_->pipe[1];

    d_->notifier = std::make_unique<QSocketNotifier>(d_->pipe[0], QSocketNotifier::Read);
    connect(d_->notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(d_->pipe[0], bytes, sizeof bytes) > 0) { }
        emit interrupted();
    });

    // No SA_RESTART: a read from the terminal that the signal interrupts ends, so a prompt
    // waiting for an answer takes Ctrl-C as "no".
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &d_->previousInt);
    sigaction(SIGTERM, &action, &d_->previousTerm);
}

InterruptWatch::~InterruptWatch()
{
    if (d_->pipe[0] < 0)
        return;
    sigaction(SIGINT, &d_->previousInt, nullptr);
    sigaction(SIGTERM, &d_->previousTerm, nullptr);
    wakeWriteEnd = -1;
    d_->notifier.reset();
    close(d_->pipe[0]);
    close(d_->pipe[1]);
}

struct InterruptsBlocked::Private
{
    sigset_t previous;
};

InterruptsBlocked::InterruptsBlocked() : d_(std::make_unique<Private>())
{
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, &d_->previous);
}

InterruptsBlocked::~InterruptsBlocked()
{
    pthread_sigmask(SIG_SETMASK, &d_->previous, nullptr);
}

#endif

bool interruptArrived()
{
    return interruptSeen;
}

bool InterruptWatch::seen() const
{
    return interruptArrived();
}

} // namespace qkq::cli
