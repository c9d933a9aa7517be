#include "TimedBackend.h"

#include <chrono>
#include <utility>

namespace bench {
namespace {

class TimedSession final : public tdslite::Session
{
public:
    TimedSession(TimedBackend &backend, std::unique_ptr<tdslite::Session> inner)
        : backend_(backend), inner_(std::move(inner))
    { }

    void executeBatch(const std::u16string &batch, tdslite::ResultSink &sink) override
    {
        const auto start = std::chrono::steady_clock::now();
        inner_->executeBatch(batch, sink);
        const auto end = std::chrono::steady_clock::now();
        backend_.add({batch, std::chrono::duration<double, std::milli>(end - start).count()});
    }
    std::u16string currentDatabase() const override { return inner_->currentDatabase(); }

private:
    TimedBackend &backend_;
    std::unique_ptr<tdslite::Session> inner_;
};

} // namespace

std::unique_ptr<tdslite::Session> TimedBackend::openSession(const std::u16string &database)
{
    return std::make_unique<TimedSession>(*this, inner_.openSession(database));
}

std::vector<TimedBatch> TimedBackend::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(batches_, {});
}

void TimedBackend::add(TimedBatch batch)
{
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
}

} // namespace bench
