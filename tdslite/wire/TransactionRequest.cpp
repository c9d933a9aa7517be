#include "TransactionRequest.h"

#include "ByteReader.h"

namespace tdslite::wire {

namespace {

enum RequestType : std::uint16_t {
    BeginTransaction = 5,
    CommitTransaction = 7,
    RollbackTransaction = 8,
};

constexpr std::uint8_t kBeginNextFlag = 0x01;

} // namespace

TransactionRequest parseTransactionRequest(std::span<const std::uint8_t> payload)
{
    ByteReader r(payload);
    std::uint32_t headers = r.u32();
    if (headers < 4)
        throw ProtocolError("ALL_HEADERS shorter than its own length field");
    r.seek(headers);

    TransactionRequest request;
    request.requestType = r.u16();
    switch (request.requestType) {
    case BeginTransaction:
        // Isolation level and name follow; a SQLite transaction is serializable whatever the
        // level, and names are only labels.
        request.kind = TransactionRequest::Kind::Begin;
        break;
    case CommitTransaction:
    case RollbackTransaction: {
        request.kind = request.requestType == CommitTransaction
            ? TransactionRequest::Kind::Commit
            : TransactionRequest::Kind::Rollback;
        std::uint8_t nameLength = r.u8();
        r.skip(std::size_t {nameLength} * 2);
        request.beginNext = (r.u8() & kBeginNextFlag) != 0;
        break;
    }
    default:
        break;
    }
    return request;
}

} // namespace tdslite::wire
