#include "Connections.h"

#include "OdbcLink.h"
#include "db/Drivers.h"
#include "db/Error.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace qkq {
namespace {

std::atomic_int loginsAbandoned = 0;

// What a cancelled wait for a login throws: the same words as a cancelled statement.
db::Error loginCancelled()
{
    return db::Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
}

} // namespace

// One login on a thread of its own, shared by that thread and the one waiting for it.
struct Connections::Login
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;

    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return done; });
    }
};

Connections::Connections(db::ClientSettings settings)
    : settings_(std::move(settings)), newLink_([timeout = settings_.loginTimeoutSeconds](Side) {
          return std::make_shared<OdbcLink>(timeout);
      })
{
    source_ = newLink_(Side::Source);
    target_ = newLink_(Side::Target);
}

Connections::Connections(db::ClientSettings settings, std::unique_ptr<DatabaseLink> source,
                         std::unique_ptr<DatabaseLink> target)
    : settings_(std::move(settings)), linksAreReused_(true), source_(std::move(source)),
      target_(std::move(target))
{
    newLink_ = [this](Side side) { return slot(side); };
}

Connections::~Connections()
{
    if (abandonedOnReusedLink_)
        abandonedOnReusedLink_->waitUntilDone();
}

std::shared_ptr<DatabaseLink> &Connections::slot(Side side)
{
    return side == Side::Source ? source_ : target_;
}

ConnectionTexts Connections::textsFor(const ConnectionFields &fields) const
{
    ConnectionTexts texts;
    if (worked_ && worked_->sqlAddress == fields.sqlAddress && worked_->userNo == fields.userNo)
        texts.plan.attempts = {worked_->attempt};
    else
        texts.plan = db::attemptPlan(settings_.driver, settings_.trustServerCertificate,
                                     db::installedOdbcDrivers());
    texts.odbcFor = [fields](const db::DriverAttempt &attempt) {
        return odbcConnectionString(attempt, fields);
    };
    // A field no driver can be given fails here, before any login.
    if (!texts.plan.attempts.empty())
        texts.odbc = texts.odbcFor(texts.plan.attempts.front());
    return texts;
}

void Connections::remember(const ConnectionFields &fields, const DatabaseLink &link)
{
    if (const std::optional<db::DriverAttempt> used = link.connectedThrough())
        worked_ = Worked {fields.sqlAddress, fields.userNo, *used};
}

void Connections::open(Side side, const ConnectionFields &fields)
{
    const ConnectionTexts texts = textsFor(fields);
    if (abandonedOnReusedLink_) {
        abandonedOnReusedLink_->waitUntilDone();
        abandonedOnReusedLink_.reset();
    }
    slot(side)->close();
    if (cancelRequested_)
        throw loginCancelled();

    std::shared_ptr<DatabaseLink> link = newLink_(side);
    auto login = std::make_shared<Login>();
    std::thread worker([link, login, texts] {
        std::exception_ptr failure;
        try {
            link->open(texts);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(login->mutex);
        login->done = true;
        login->failure = failure;
        if (login->abandoned) {
            link->close();
            --loginsAbandoned;
        }
        login->answered.notify_all();
    });

    bool abandoned = false;
    {
        std::unique_lock lock(login->mutex);
        using namespace std::chrono_literals;
        // cancel() may come from any thread without knowing this login: look for it often.
        while (!login->answered.wait_for(lock, 50ms, [&] { return login->done; })) {
            if (cancelRequested_) {
                login->abandoned = true;
                ++loginsAbandoned;
                if (linksAreReused_)
                    abandonedOnReusedLink_ = login;
                abandoned = true;
                break;
            }
        }
    }
    if (abandoned) {
        worker.detach();
        throw loginCancelled();
    }
    // Answered: the thread is ending. Joined, it is gone before the program goes on (and ends);
    // only an abandoned login's thread outlives its call.
    worker.join();
    if (login->failure) {
        // The driver that worked may work no longer: the next login walks the list again.
        worked_.reset();
        std::rethrow_exception(login->failure);
    }
    remember(fields, *link);
    const std::lock_guard lock(linksMutex_);
    slot(side) = std::move(link);
    // cancel() raises the flag before it takes this lock: a cancel that came while the login
    // was answering, too late for the wait above and for cancel() to see this link, is caught
    // here, and the job ends before its next step.
    if (cancelRequested_) {
        slot(side)->cancel();
        throw loginCancelled();
    }
}

void Connections::cancel()
{
    if (cancelRequested_.exchange(true))
        return;
    const std::lock_guard lock(linksMutex_);
    source_->cancel();
    target_->cancel();
}

void Connections::clearCancel()
{
    cancelRequested_ = false;
}

int Connections::abandonedLoginsRunning()
{
    return loginsAbandoned;
}

} // namespace qkq
