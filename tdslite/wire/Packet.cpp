#include "Packet.h"

#include "ProtocolError.h"

#include <algorithm>
#include <string>

namespace tdslite::wire {

PacketHeader parsePacketHeader(const std::uint8_t (&raw)[kPacketHeaderSize])
{
    PacketHeader header;
    header.type = static_cast<PacketType>(raw[0]);
    header.status = raw[1];
    header.length = static_cast<std::uint16_t>((raw[2] << 8) | raw[3]);
    if (header.length < kPacketHeaderSize)
        throw ProtocolError("packet length " + std::to_string(header.length)
                            + " is shorter than its header");
    return header;
}

namespace {

PacketHeader readHeader(Socket &socket)
{
    std::uint8_t raw[kPacketHeaderSize];
    socket.readExact(raw, sizeof raw);
    return parsePacketHeader(raw);
}

} // namespace

Message readMessageAfter(Socket &socket, const PacketHeader &first, std::uint32_t maxPacketSize)
{
    Message message {first.type, {}};
    PacketHeader header = first;
    for (;;) {
        if (header.length > maxPacketSize)
            throw ProtocolError("packet of " + std::to_string(header.length)
                                + " bytes exceeds the negotiated size");
        std::size_t dataSize = header.length - kPacketHeaderSize;
        std::size_t at = message.payload.size();
        message.payload.resize(at + dataSize);
        socket.readExact(message.payload.data() + at, dataSize);
        if (header.status & kStatusEndOfMessage)
            return message;
        header = readHeader(socket);
        if (header.type == PacketType::Attention) {
            Message attention {PacketType::Attention, {}};
            Message rest = readMessageAfter(socket, header, maxPacketSize);
            attention.payload = std::move(rest.payload);
            return attention;
        }
        if (header.type != message.type)
            throw ProtocolError("packet type changed inside a message");
    }
}

Message readMessage(Socket &socket, std::uint32_t maxPacketSize)
{
    return readMessageAfter(socket, readHeader(socket), maxPacketSize);
}

MessageWriter::MessageWriter(Socket &socket, PacketType type, std::uint32_t packetSize)
    : socket_(socket), type_(type), packetSize_(packetSize)
{ }

void MessageWriter::sendPacket(const std::uint8_t *data, std::size_t size, bool last)
{
    std::size_t length = size + kPacketHeaderSize;
    Bytes packet;
    packet.reserve(length);
    packet.push_back(static_cast<std::uint8_t>(type_));
    packet.push_back(last ? kStatusEndOfMessage : 0);
    packet.push_back(static_cast<std::uint8_t>(length >> 8));
    packet.push_back(static_cast<std::uint8_t>(length));
    packet.push_back(0); // SPID
    packet.push_back(0);
    packet.push_back(packetId_++);
    packet.push_back(0); // window
    packet.insert(packet.end(), data, data + size);
    socket_.writeAll(packet.data(), packet.size());
}

void MessageWriter::flushFullPackets()
{
    std::size_t chunk = packetSize_ - kPacketHeaderSize;
    std::size_t sent = 0;
    // Keep at least one byte back so endMessage always has a packet to mark as the last.
    while (pending_.size() - sent > chunk) {
        sendPacket(pending_.data() + sent, chunk, false);
        sent += chunk;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void MessageWriter::endMessage()
{
    flushFullPackets();
    sendPacket(pending_.data(), pending_.size(), true);
    pending_.clear();
    packetId_ = 1;
}

void MessageWriter::flushPartial()
{
    flushFullPackets();
    if (!pending_.empty())
        sendPacket(pending_.data(), pending_.size(), false);
    pending_.clear();
}

} // namespace tdslite::wire
