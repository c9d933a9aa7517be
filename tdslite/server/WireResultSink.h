#pragma once

// Turns one batch's results into one TDS response message, streamed in packets as they fill.
//
// Every statement's DONE is held back until the next token shows whether more follow, so all
// but the last carry DONE_MORE. While the batch runs, cancelRequested() looks at the socket:
// an ATTENTION packet or a closed connection cancels the batch, and an acknowledged ATTENTION
// ends the response with DONE_ATTN. A database change is sent as ENVCHANGE with its INFO 5701,
// so backends report the change only, not the message. The sink's methods never throw to the
// backend; a failed write only marks the connection lost, and finish() reports it.

#include <backend/Backend.h>
#include <wire/Packet.h>
#include <wire/TokenWriter.h>

#include <chrono>
#include <optional>
#include <string>

namespace tdslite::server {

class WireResultSink : public ResultSink
{
public:
    // The socket is looked at no more often than pollInterval: a long statement may ask
    // cancelRequested() once per row.
    WireResultSink(wire::Socket &socket, std::uint32_t packetSize,
                   std::chrono::milliseconds pollInterval = std::chrono::milliseconds(5));

    void message(const ServerMessage &message) override;
    void beginResult(const std::vector<ColumnInfo> &columns) override;
    void row(const std::vector<Value> &values) override;
    void statementDone(std::optional<std::uint64_t> rowCount, bool failed) override;
    void innerStatementDone(std::optional<std::uint64_t> rowCount) override;
    void databaseChanged(const std::u16string &from, const std::u16string &to) override;
    void transactionChanged(TransactionEvent event, std::uint64_t descriptor) override;
    bool cancelRequested() override;

    // Reports an error that ended the batch outside any statement.
    void failBatch(const ServerMessage &message);
    // Ends the response message. Throws ConnectionClosed when the client is gone.
    void finish();
    // Sends what is buffered without ending the message; the caller then closes the socket.
    void cutOff();

    bool connectionLost() const { return lost_; }

private:
    struct PendingDone
    {
        wire::DoneKind kind;
        std::uint16_t status;
        std::uint16_t curCmd;
        std::uint64_t rowCount;
    };

    void releasePendingDone(bool more);
    void flush();
    void pollSocket();

    wire::Socket &socket_;
    wire::MessageWriter writer_;
    wire::TokenWriter tokens_;
    std::vector<ColumnInfo> columns_;
    std::optional<PendingDone> pendingDone_;
    std::optional<std::string> rowError_;
    std::chrono::milliseconds pollInterval_;
    std::chrono::steady_clock::time_point nextPoll_ {};
    bool statementHadResult_ = false;
    bool cancelled_ = false;
    bool attentionReceived_ = false;
    bool lost_ = false;
};

// The message a client sees when the server itself, not the SQL, failed a batch.
ServerMessage internalError(const std::string &what);
// The INFO that accompanies every change of database, at login and on USE alike.
ServerMessage databaseContextChanged(const std::u16string &database);

} // namespace tdslite::server
