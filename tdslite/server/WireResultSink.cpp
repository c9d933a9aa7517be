#include "WireResultSink.h"

#include <wire/ProtocolError.h>
#include <wire/TypeEncoding.h>

namespace tdslite::server {

using namespace tdslite::wire;

ServerMessage internalError(const std::string &what)
{
    ServerMessage m;
    m.number = 50000;
    m.state = 1;
    m.severity = 16;
    m.text = std::u16string(u"tdslite internal error: ") + std::u16string(what.begin(), what.end());
    return m;
}

ServerMessage databaseContextChanged(const std::u16string &database)
{
    return ServerMessage {5701, 2, 0, u"Changed database context to '" + database + u"'.", 1};
}

WireResultSink::WireResultSink(Socket &socket, std::uint32_t packetSize,
                               std::chrono::milliseconds pollInterval)
    : socket_(socket), writer_(socket, PacketType::TabularResult, packetSize),
      tokens_(writer_.buffer()), pollInterval_(pollInterval)
{ }

void WireResultSink::flush()
{
    if (lost_) {
        writer_.buffer().clear();
        return;
    }
    try {
        writer_.flushFullPackets();
    } catch (const ConnectionClosed &) {
        lost_ = true;
        cancelled_ = true;
    }
}

void WireResultSink::releasePendingDone(bool more)
{
    if (!pendingDone_)
        return;
    std::uint16_t status = pendingDone_->status | (more ? DoneMore : 0);
    tokens_.done(pendingDone_->kind, status, pendingDone_->curCmd, pendingDone_->rowCount);
    pendingDone_.reset();
}

void WireResultSink::message(const ServerMessage &message)
{
    releasePendingDone(true);
    tokens_.message(message);
    flush();
}

void WireResultSink::beginResult(const std::vector<ColumnInfo> &columns)
{
    releasePendingDone(true);
    try {
        tokens_.colMetadata(columns);
        columns_ = columns;
    } catch (const ValueEncodingError &e) {
        rowError_ = e.what();
        columns_.clear();
    }
    statementHadResult_ = true;
    flush();
}

void WireResultSink::row(const std::vector<Value> &values)
{
    if (rowError_)
        return;
    try {
        tokens_.row(columns_, values);
    } catch (const ValueEncodingError &e) {
        rowError_ = e.what();
    }
    flush();
}

void WireResultSink::statementDone(std::optional<std::uint64_t> rowCount, bool failed)
{
    releasePendingDone(true);
    if (rowError_) {
        tokens_.message(internalError(*rowError_));
        rowError_.reset();
        failed = true;
    }
    std::uint16_t status = 0;
    if (rowCount)
        status |= DoneCount;
    if (failed)
        status |= DoneError;
    pendingDone_ = PendingDone {DoneKind::Done, status,
                                statementHadResult_ ? kCurCmdSelect : std::uint16_t {0},
                                rowCount.value_or(0)};
    statementHadResult_ = false;
    flush();
}

// Under SET NOCOUNT ON a statement inside a trigger sends nothing, unless it returned rows,
// whose result still needs its end.
void WireResultSink::innerStatementDone(std::optional<std::uint64_t> rowCount)
{
    if (!rowCount && !statementHadResult_)
        return;
    releasePendingDone(true);
    pendingDone_ = PendingDone {
        DoneKind::DoneInProc, static_cast<std::uint16_t>(rowCount ? DoneCount : DoneFinal),
        statementHadResult_ ? kCurCmdSelect : std::uint16_t {0}, rowCount.value_or(0)};
    statementHadResult_ = false;
    flush();
}

void WireResultSink::databaseChanged(const std::u16string &from, const std::u16string &to)
{
    releasePendingDone(true);
    tokens_.envChangeDatabase(to, from);
    tokens_.message(databaseContextChanged(to));
    flush();
}

void WireResultSink::transactionChanged(TransactionEvent event, std::uint64_t descriptor)
{
    releasePendingDone(true);
    tokens_.envChangeTransaction(event, descriptor);
    flush();
}

void WireResultSink::pollSocket()
{
    if (!socket_.waitReadable(std::chrono::milliseconds(0)))
        return;
    cancelled_ = true;
    try {
        std::uint8_t raw[kPacketHeaderSize];
        socket_.readExact(raw, sizeof raw);
        PacketHeader header = parsePacketHeader(raw);
        Message message = readMessageAfter(socket_, header);
        if (message.type == PacketType::Attention)
            attentionReceived_ = true;
        else
            lost_ = true; // a client may not send a request while a response is under way
    } catch (const std::exception &) {
        lost_ = true;
    }
}

bool WireResultSink::cancelRequested()
{
    if (cancelled_)
        return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= nextPoll_) {
        nextPoll_ = now + pollInterval_;
        pollSocket();
    }
    return cancelled_;
}

void WireResultSink::failBatch(const ServerMessage &message)
{
    this->message(message);
    statementDone(std::nullopt, true);
}

void WireResultSink::finish()
{
    if (!lost_ && !attentionReceived_)
        pollSocket();
    if (lost_)
        throw ConnectionClosed("client went away during a batch");
    if (attentionReceived_) {
        releasePendingDone(true);
        tokens_.done(DoneKind::Done, DoneAttention, 0, 0);
    } else if (pendingDone_) {
        releasePendingDone(false);
    } else {
        tokens_.done(DoneKind::Done, DoneFinal, 0, 0);
    }
    try {
        writer_.endMessage();
    } catch (const ConnectionClosed &) {
        lost_ = true;
        throw;
    }
}

void WireResultSink::cutOff()
{
    if (lost_)
        return;
    try {
        writer_.flushPartial();
    } catch (const ConnectionClosed &) {
        lost_ = true;
    }
}

} // namespace tdslite::server
