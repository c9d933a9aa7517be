#include "SocketPair.h"

#include <wire/Packet.h>
#include <wire/ProtocolError.h>

#include <gtest/gtest.h>

namespace {

using namespace tdslite::wire;
using tdslite::testing::packet;
using tdslite::testing::SocketPair;

void send(Socket &socket, const Bytes &bytes)
{
    socket.writeAll(bytes.data(), bytes.size());
}

TEST(PacketFraming, ReassemblesAMessageFromItsPackets)
{
    SocketPair sockets;
    send(sockets.peer, packet(0x01, false, {1, 2, 3}));
    send(sockets.peer, packet(0x01, false, {}));
    send(sockets.peer, packet(0x01, true, {4, 5}));
    Message message = readMessage(sockets.server);
    EXPECT_EQ(message.type, PacketType::SqlBatch);
    EXPECT_EQ(message.payload, (Bytes {1, 2, 3, 4, 5}));
}

TEST(PacketFraming, AttentionInsideAMessageIsReturnedAtOnce)
{
    SocketPair sockets;
    send(sockets.peer, packet(0x01, false, {1, 2}));
    send(sockets.peer, packet(0x06, true, {}));
    EXPECT_EQ(readMessage(sockets.server).type, PacketType::Attention);
}

TEST(PacketFraming, RejectsMalformedPackets)
{
    struct Case
    {
        const char *name;
        Bytes bytes;
        std::uint32_t maxPacketSize;
    };
    Bytes tooShort = packet(0x01, true, {});
    tooShort[3] = 7;
    Bytes mixed = packet(0x01, false, {1});
    Bytes other = packet(0x0E, true, {2});
    mixed.insert(mixed.end(), other.begin(), other.end());
    const Case cases[] = {
        {"length below the header", tooShort, kMaxPacketSize},
        {"type changes mid-message", mixed, kMaxPacketSize},
        {"larger than negotiated", packet(0x01, true, Bytes(600, 0)), 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair sockets;
        send(sockets.peer, c.bytes);
        EXPECT_THROW(readMessage(sockets.server, c.maxPacketSize), ProtocolError);
    }
}

TEST(PacketFraming, PeerClosingMidMessageIsConnectionClosed)
{
    SocketPair sockets;
    Bytes partial = packet(0x01, true, {1, 2, 3, 4});
    partial.resize(10);
    send(sockets.peer, partial);
    sockets.peer.close();
    EXPECT_THROW(readMessage(sockets.server), ConnectionClosed);
}

TEST(PacketFraming, WriterSplitsAtThePacketSizeAndMarksTheLast)
{
    SocketPair sockets;
    MessageWriter writer(sockets.server, PacketType::TabularResult, 512);
    Bytes payload(1500);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    writer.buffer() = payload;
    writer.endMessage();

    Bytes received;
    std::vector<std::uint16_t> lengths;
    for (std::uint8_t id = 1;; ++id) {
        std::uint8_t header[kPacketHeaderSize];
        sockets.peer.readExact(header, sizeof header);
        PacketHeader h = parsePacketHeader(header);
        EXPECT_EQ(h.type, PacketType::TabularResult);
        EXPECT_EQ(header[6], id);
        lengths.push_back(h.length);
        Bytes data(h.length - kPacketHeaderSize);
        sockets.peer.readExact(data.data(), data.size());
        received.insert(received.end(), data.begin(), data.end());
        if (h.status & kStatusEndOfMessage)
            break;
    }
    EXPECT_EQ(lengths, (std::vector<std::uint16_t> {512, 512, 1500 - 2 * 504 + 8}));
    EXPECT_EQ(received, payload);
}

TEST(PacketFraming, AnExactlyFullMessageStillEndsWithAMarkedPacket)
{
    SocketPair sockets;
    MessageWriter writer(sockets.server, PacketType::TabularResult, 512);
    writer.buffer() = Bytes(504, 9);
    writer.endMessage();
    Message message = readMessage(sockets.peer);
    EXPECT_EQ(message.payload, Bytes(504, 9));
}

} // namespace
