#include "ScriptedBackend.h"

#include "DropConnection.h"

#include <algorithm>
#include <thread>

namespace tdslite::scripted {

namespace {

bool sameName(const std::u16string &a, const std::u16string &b)
{
    auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

} // namespace

Reply Reply::rows(std::vector<ColumnInfo> columns, std::vector<std::vector<Value>> rows)
{
    Reply r(Kind::Rows);
    r.columns_ = std::move(columns);
    r.rows_ = std::move(rows);
    return r;
}

Reply Reply::count(std::uint64_t n)
{
    Reply r(Kind::Count);
    r.count_ = n;
    return r;
}

Reply Reply::done()
{
    return Reply(Kind::Done);
}

Reply Reply::error(std::int32_t number, std::uint8_t severity, std::u16string text,
                   std::int32_t line, std::uint8_t state)
{
    Reply r(Kind::Error);
    r.message_ = ServerMessage {number, state, severity, std::move(text), line};
    return r;
}

Reply Reply::info(std::int32_t number, std::u16string text, std::int32_t line)
{
    Reply r(Kind::Info);
    r.message_ = ServerMessage {number, 1, 0, std::move(text), line};
    return r;
}

Reply Reply::useDatabase(std::u16string name)
{
    Reply r(Kind::UseDatabase);
    r.message_.text = std::move(name);
    return r;
}

Reply Reply::transaction(TransactionEvent event)
{
    Reply r(Kind::Transaction);
    r.event_ = event;
    return r;
}

Reply Reply::hangUntilCancelled()
{
    return Reply(Kind::Hang);
}

Reply Reply::dropConnection()
{
    return Reply(Kind::Drop);
}

class ScriptedBackend::ScriptedSession : public Session
{
public:
    ScriptedSession(ScriptedBackend &backend, std::u16string database)
        : backend_(backend), database_(std::move(database))
    { }
    ~ScriptedSession() override { backend_.sessionClosed(transaction_ != 0); }

    void executeBatch(const std::u16string &batch, ResultSink &sink) override
    {
        for (const Reply &reply : backend_.repliesFor(batch)) {
            if (!play(reply, sink))
                return;
        }
    }

    std::u16string currentDatabase() const override { return database_; }

private:
    // False when the batch ends early.
    bool play(const Reply &reply, ResultSink &sink)
    {
        switch (reply.kind()) {
        case Reply::Kind::Rows:
            sink.beginResult(reply.columns());
            for (const auto &row : reply.resultRows())
                sink.row(row);
            sink.statementDone(reply.resultRows().size(), false);
            break;
        case Reply::Kind::Count:
            sink.statementDone(reply.rowCount(), false);
            break;
        case Reply::Kind::Done:
            sink.statementDone(std::nullopt, false);
            break;
        case Reply::Kind::Error:
            sink.message(reply.serverMessage());
            sink.statementDone(std::nullopt, true);
            break;
        case Reply::Kind::Info:
            sink.message(reply.serverMessage());
            break;
        case Reply::Kind::UseDatabase:
            sink.databaseChanged(database_, reply.database());
            database_ = reply.database();
            sink.statementDone(std::nullopt, false);
            break;
        case Reply::Kind::Transaction:
            playTransaction(reply.transactionEvent(), sink);
            sink.statementDone(std::nullopt, false);
            break;
        case Reply::Kind::Hang:
            while (!sink.cancelRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            backend_.batchCancelled();
            return false;
        case Reply::Kind::Drop:
            throw DropConnection();
        }
        return !sink.cancelRequested();
    }

    void playTransaction(TransactionEvent event, ResultSink &sink)
    {
        if (event == TransactionEvent::Began) {
            transaction_ = backend_.newTransactionDescriptor();
            sink.transactionChanged(event, transaction_);
        } else if (transaction_ != 0) {
            sink.transactionChanged(event, transaction_);
            transaction_ = 0;
        }
    }

    ScriptedBackend &backend_;
    std::u16string database_;
    std::uint64_t transaction_ = 0;
};

ScriptedBackend::ScriptedBackend() = default;
ScriptedBackend::~ScriptedBackend() = default;

void ScriptedBackend::addDatabase(std::u16string name)
{
    std::lock_guard lock(mutex_);
    databases_.push_back(std::move(name));
}

void ScriptedBackend::onBatch(std::u16string text, std::vector<Reply> replies)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule {std::move(text), true, std::move(replies)});
}

void ScriptedBackend::onBatchContaining(std::u16string fragment, std::vector<Reply> replies)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule {std::move(fragment), false, std::move(replies)});
}

std::unique_ptr<Session> ScriptedBackend::openSession(const std::u16string &database)
{
    std::lock_guard lock(mutex_);
    std::u16string name = database.empty() ? u"master" : database;
    bool known = sameName(name, u"master")
        || std::ranges::any_of(databases_, [&](const auto &d) { return sameName(d, name); });
    if (!known)
        throw SqlError(ServerMessage {4060, 1, 11,
                                      u"Cannot open database \"" + name
                                          + u"\" requested by the login. The login failed.",
                                      1});
    ++openSessions_;
    changed_.notify_all();
    return std::make_unique<ScriptedSession>(*this, name);
}

std::vector<Reply> ScriptedBackend::repliesFor(const std::u16string &batch)
{
    std::lock_guard lock(mutex_);
    batches_.push_back(batch);
    changed_.notify_all();
    for (const Rule &rule : rules_) {
        bool match
            = rule.exact ? batch == rule.text : batch.find(rule.text) != std::u16string::npos;
        if (match)
            return rule.replies;
    }
    return {Reply::error(50000, 16,
                         u"tdslite script has no reply for the batch: " + batch.substr(0, 200))};
}

void ScriptedBackend::sessionClosed(bool transactionOpen)
{
    std::lock_guard lock(mutex_);
    --openSessions_;
    if (transactionOpen)
        ++rolledBackOnClose_;
    changed_.notify_all();
}

void ScriptedBackend::batchCancelled()
{
    std::lock_guard lock(mutex_);
    ++cancelledBatches_;
}

std::uint64_t ScriptedBackend::newTransactionDescriptor()
{
    std::lock_guard lock(mutex_);
    return nextTransaction_++;
}

std::vector<std::u16string> ScriptedBackend::batches() const
{
    std::lock_guard lock(mutex_);
    return batches_;
}

std::size_t ScriptedBackend::openSessionCount() const
{
    std::lock_guard lock(mutex_);
    return openSessions_;
}

std::size_t ScriptedBackend::cancelledBatchCount() const
{
    std::lock_guard lock(mutex_);
    return cancelledBatches_;
}

std::size_t ScriptedBackend::rolledBackOnCloseCount() const
{
    std::lock_guard lock(mutex_);
    return rolledBackOnClose_;
}

bool ScriptedBackend::waitForOpenSessions(std::size_t count,
                                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return openSessions_ == count; });
}

bool ScriptedBackend::waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return batches_.size() >= count; });
}

} // namespace tdslite::scripted
