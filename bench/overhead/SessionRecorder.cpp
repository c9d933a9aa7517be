#include "SessionRecorder.h"

#include <chrono>
#include <utility>

namespace bench {
namespace {

class RecordedSession final : public tdslite::Session
{
public:
    RecordedSession(SessionRecorder &recorder, std::unique_ptr<tdslite::Session> inner, int number)
        : recorder_(recorder), inner_(std::move(inner)), number_(number)
    { }

    void executeBatch(const std::u16string &batch, tdslite::ResultSink &sink) override
    {
        const std::size_t event = recorder_.begin(number_, batch);
        const auto start = std::chrono::steady_clock::now();
        inner_->executeBatch(batch, sink);
        const auto end = std::chrono::steady_clock::now();
        recorder_.finished(event, std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::u16string currentDatabase() const override { return inner_->currentDatabase(); }

private:
    SessionRecorder &recorder_;
    std::unique_ptr<tdslite::Session> inner_;
    int number_;
};

} // namespace

std::unique_ptr<tdslite::Session> SessionRecorder::openSession(const std::u16string &database)
{
    return recorded(inner_.openSession(database), database);
}

std::unique_ptr<tdslite::Session> SessionRecorder::openSession(const std::u16string &database,
                                                               const tdslite::ClientNames &client)
{
    return recorded(inner_.openSession(database, client), database);
}

std::unique_ptr<tdslite::Session> SessionRecorder::recorded(std::unique_ptr<tdslite::Session> inner,
                                                            const std::u16string &database)
{
    std::lock_guard lock(mutex_);
    if (!recording_)
        return inner;
    const int number = sessions_++;
    events_.push_back({number, true, database});
    return std::make_unique<RecordedSession>(*this, std::move(inner), number);
}

void SessionRecorder::start()
{
    std::lock_guard lock(mutex_);
    recording_ = true;
    sessions_ = 0;
    events_.clear();
}

std::vector<RecordedEvent> SessionRecorder::take()
{
    std::lock_guard lock(mutex_);
    recording_ = false;
    return std::exchange(events_, {});
}

std::size_t SessionRecorder::begin(int session, const std::u16string &batch)
{
    std::lock_guard lock(mutex_);
    if (!recording_)
        return static_cast<std::size_t>(-1);
    events_.push_back({session, false, batch});
    return events_.size() - 1;
}

void SessionRecorder::finished(std::size_t event, double ms)
{
    std::lock_guard lock(mutex_);
    if (event < events_.size())
        events_[event].ms = ms;
}

} // namespace bench
