#pragma once

// A Backend whose replies a test states up front, for client paths a correct server rarely
// takes: an error on the third statement, a batch that hangs until cancelled, a connection
// dropped mid-batch. Use it with tdslite::Server in-process:
//
//     tdslite::scripted::ScriptedBackend backend;
//     backend.addDatabase(u"velquorYKT");
//     backend.onBatch(u"select name from t", {Reply::rows({{u"name", {TypeId::NVarChar, 20}}},
//                                                          {{u"闽A12345"}})});
//     backend.onBatchContaining(u"delete", {Reply::count(3), Reply::count(0),
//                                           Reply::error(208, 16, u"Invalid object name 'x'.",
//                                           3)});
//     backend.onBatchContaining(u"waitfor", {Reply::hangUntilCancelled()});
//     tdslite::Server server(backend, {u"sa", password});
//     std::uint16_t port = server.start();
//
// A batch is answered by the first rule, in the order added, whose text equals it (onBatch) or
// occurs in it (onBatchContaining). Each statement-like reply (rows, count, done, error,
// useDatabase, transaction) ends one statement with its own DONE; info only adds a message.
// A batch no rule matches fails with error 50000 naming it: a script never exits the process.
// Sessions may open master and every added database (names compare case-insensitively);
// any other name fails with error 4060 like a real server.
//
// Thread-safe: rules may be added while sessions run; each session runs on its own thread.

#include <backend/Backend.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tdslite::scripted {

class Reply
{
public:
    enum class Kind { Rows, Count, Done, Error, Info, UseDatabase, Transaction, Hang, Drop };

    // A result set; the statement's DONE counts its rows.
    static Reply rows(std::vector<ColumnInfo> columns, std::vector<std::vector<Value>> rows);
    // A statement that affected n rows.
    static Reply count(std::uint64_t n);
    // A statement without a row count (as under SET NOCOUNT ON).
    static Reply done();
    // An error message followed by the statement's DONE with the error bit; the batch goes on.
    static Reply error(std::int32_t number, std::uint8_t severity, std::u16string text,
                       std::int32_t line = 1, std::uint8_t state = 1);
    // An informational message (severity 0..10) that belongs to the next statement.
    static Reply info(std::int32_t number, std::u16string text, std::int32_t line = 1);
    // USE: the session's database changes, the client gets the ENVCHANGE.
    static Reply useDatabase(std::u16string name);
    // BEGIN TRAN, COMMIT or ROLLBACK, each reported with its transaction descriptor.
    static Reply transaction(TransactionEvent event);
    // Blocks until the client cancels (or disconnects); the rest of the script is skipped.
    static Reply hangUntilCancelled();
    // Cuts the connection here, after sending what the batch produced so far.
    static Reply dropConnection();

    Kind kind() const { return kind_; }
    const std::vector<ColumnInfo> &columns() const { return columns_; }
    const std::vector<std::vector<Value>> &resultRows() const { return rows_; }
    std::uint64_t rowCount() const { return count_; }
    const ServerMessage &serverMessage() const { return message_; }
    const std::u16string &database() const { return message_.text; }
    TransactionEvent transactionEvent() const { return event_; }

private:
    explicit Reply(Kind kind) : kind_(kind) { }

    Kind kind_;
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<Value>> rows_;
    std::uint64_t count_ = 0;
    ServerMessage message_;
    TransactionEvent event_ = TransactionEvent::Began;
};

class ScriptedBackend : public Backend
{
public:
    ScriptedBackend();
    ~ScriptedBackend() override;

    void addDatabase(std::u16string name);
    void onBatch(std::u16string text, std::vector<Reply> replies);
    void onBatchContaining(std::u16string fragment, std::vector<Reply> replies);

    std::unique_ptr<Session> openSession(const std::u16string &database) override;

    // Every batch received so far, in arrival order.
    std::vector<std::u16string> batches() const;
    std::size_t openSessionCount() const;
    // Batches that ended because the client cancelled a hanging reply.
    std::size_t cancelledBatchCount() const;
    // Sessions destroyed while a scripted transaction was still open.
    std::size_t rolledBackOnCloseCount() const;
    // Waits until exactly `count` sessions are open; false on timeout.
    bool waitForOpenSessions(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` batches have arrived; false on timeout.
    bool waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    class ScriptedSession;
    struct Rule
    {
        std::u16string text;
        bool exact;
        std::vector<Reply> replies;
    };

    std::vector<Reply> repliesFor(const std::u16string &batch);
    void sessionClosed(bool transactionOpen);
    void batchCancelled();
    std::uint64_t newTransactionDescriptor();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::u16string> databases_;
    std::vector<Rule> rules_;
    std::vector<std::u16string> batches_;
    std::size_t openSessions_ = 0;
    std::size_t cancelledBatches_ = 0;
    std::size_t rolledBackOnClose_ = 0;
    std::uint64_t nextTransaction_ = 1;
};

} // namespace tdslite::scripted
