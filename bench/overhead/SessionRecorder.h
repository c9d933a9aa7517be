#pragma once

// A backend that hands everything on to another and keeps, in the order they came, the clients'
// logins (each with the database it asked for) and every batch with the session that sent it and
// the time the server spent on it: what a client sent, so that another can send the same, and
// where its time went on the server. Safe to use from every session's thread.

#include <backend/Backend.h>

#include <mutex>
#include <string>
#include <vector>

namespace bench {

struct RecordedEvent
{
    int session = 0; // numbered from 0 in the order the sessions were opened
    bool opened = false; // the session's login; otherwise one of its batches
    std::u16string text; // the login's database, or the batch
    double ms = 0; // the server's time on the batch
};

class SessionRecorder final : public tdslite::Backend
{
public:
    explicit SessionRecorder(tdslite::Backend &inner) : inner_(inner) { }

    std::unique_ptr<tdslite::Session> openSession(const std::u16string &database) override;
    std::unique_ptr<tdslite::Session> openSession(const std::u16string &database,
                                                  const tdslite::ClientNames &client) override;
    tdslite::ServerVersion serverVersion() const override { return inner_.serverVersion(); }

    // Sessions opened from now on are recorded, up to take(); sessions opened before never are.
    // Meant for one client run at a time, started and taken while no batch runs.
    void start();
    // What was recorded since start(), which also ends the recording.
    std::vector<RecordedEvent> take();

    // Notes a batch as it begins; finished() gives it its time.
    std::size_t begin(int session, const std::u16string &batch);
    void finished(std::size_t event, double ms);

private:
    std::unique_ptr<tdslite::Session> recorded(std::unique_ptr<tdslite::Session> inner,
                                               const std::u16string &database);

    tdslite::Backend &inner_;
    std::mutex mutex_;
    bool recording_ = false;
    int sessions_ = 0;
    std::vector<RecordedEvent> events_;
};

} // namespace bench
