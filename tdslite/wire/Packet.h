#pragma once

// TDS packet framing. A message travels as one or more packets, each an 8-byte header
// (type, status, big-endian length including the header, SPID, packet id, window) followed by
// data; the last packet of a message has the END_OF_MESSAGE status bit.

#include "ByteWriter.h"
#include "Socket.h"

#include <cstdint>

namespace tdslite::wire {

enum class PacketType : std::uint8_t {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    BulkLoad = 0x07,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Sspi = 0x11,
    PreLogin = 0x12,
};

inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::uint8_t kStatusEndOfMessage = 0x01;
inline constexpr std::uint32_t kMinPacketSize = 512;
inline constexpr std::uint32_t kMaxPacketSize = 32767;
inline constexpr std::uint32_t kDefaultPacketSize = 4096;

struct PacketHeader
{
    PacketType type {};
    std::uint8_t status = 0;
    std::uint16_t length = 0;
};

PacketHeader parsePacketHeader(const std::uint8_t (&raw)[kPacketHeaderSize]);

struct Message
{
    PacketType type {};
    Bytes payload;
};

// Reads one whole message, reassembling its packets. A packet of another type inside a message
// is a protocol error, except ATTENTION which the caller must see at once: it is returned as a
// message of its own and the partial message is dropped.
Message readMessage(Socket &socket, std::uint32_t maxPacketSize = kMaxPacketSize);

// Reads the remaining packets of a message whose first header is already consumed.
Message readMessageAfter(Socket &socket, const PacketHeader &first,
                         std::uint32_t maxPacketSize = kMaxPacketSize);

// Buffers one outgoing message and sends it in packets of the negotiated size: full packets as
// soon as they fill, the last one with END_OF_MESSAGE from endMessage().
class MessageWriter
{
public:
    MessageWriter(Socket &socket, PacketType type, std::uint32_t packetSize);

    void setPacketSize(std::uint32_t packetSize) { packetSize_ = packetSize; }
    Bytes &buffer() { return pending_; }
    // Sends every full packet the buffer holds; the remainder waits for more data.
    void flushFullPackets();
    void endMessage();
    // Sends what is buffered as a packet without END_OF_MESSAGE: a message cut off mid-way.
    void flushPartial();

private:
    void sendPacket(const std::uint8_t *data, std::size_t size, bool last);

    Socket &socket_;
    PacketType type_;
    std::uint32_t packetSize_;
    std::uint8_t packetId_ = 1;
    Bytes pending_;
};

} // namespace tdslite::wire
