#pragma once

// A backend that hands every batch on to another and keeps, per batch, its text and the time the
// server spent on it: where a client's time goes on the server, batch by batch. Safe to use from
// every session's thread.

#include <backend/Backend.h>

#include <mutex>
#include <string>
#include <vector>

namespace bench {

struct TimedBatch
{
    std::u16string text;
    double ms = 0;
};

class TimedBackend final : public tdslite::Backend
{
public:
    explicit TimedBackend(tdslite::Backend &inner) : inner_(inner) { }

    std::unique_ptr<tdslite::Session> openSession(const std::u16string &database) override;

    // Every batch finished since the last call, in the order they finished.
    std::vector<TimedBatch> take();

    void add(TimedBatch batch);

private:
    tdslite::Backend &inner_;
    std::mutex mutex_;
    std::vector<TimedBatch> batches_;
};

} // namespace bench
