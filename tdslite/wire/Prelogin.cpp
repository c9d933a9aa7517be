#include "Prelogin.h"

#include "ByteReader.h"
#include "ServerIdentity.h"

#include <vector>

namespace tdslite::wire {

namespace {

enum Option : std::uint8_t {
    Version = 0,
    EncryptionOption = 1,
    InstanceOption = 2,
    ThreadId = 3,
    Mars = 4,
    Terminator = 0xFF,
};

} // namespace

PreloginRequest parsePrelogin(std::span<const std::uint8_t> payload)
{
    PreloginRequest request;
    ByteReader options(payload);
    for (;;) {
        std::uint8_t token = options.u8();
        if (token == Terminator)
            break;
        std::uint16_t offset = options.u16be();
        std::uint16_t length = options.u16be();
        ByteReader value(payload);
        value.seek(offset);
        auto data = value.take(length);
        if (token == EncryptionOption && length >= 1)
            request.encryption = static_cast<Encryption>(data[0]);
    }
    return request;
}

Bytes buildPreloginResponse(const ServerVersion &version)
{
    struct Entry
    {
        Option option;
        Bytes value;
    };
    Bytes versionBytes;
    ByteWriter(versionBytes)
        .u32be(static_cast<std::uint32_t>(version.major) << 24
               | static_cast<std::uint32_t>(version.minor) << 16
               | static_cast<std::uint32_t>(version.build));
    ByteWriter(versionBytes).u16(static_cast<std::uint16_t>(version.revision));
    const std::vector<Entry> entries {
        {Version, versionBytes},
        {EncryptionOption, {static_cast<std::uint8_t>(Encryption::NotSupported)}},
        {InstanceOption, {0}},
        {ThreadId, {}},
        {Mars, {0}},
    };

    Bytes out;
    ByteWriter w(out);
    std::uint16_t offset = static_cast<std::uint16_t>(entries.size() * 5 + 1);
    for (const auto &entry : entries) {
        w.u8(entry.option);
        w.u16be(offset);
        w.u16be(static_cast<std::uint16_t>(entry.value.size()));
        offset = static_cast<std::uint16_t>(offset + entry.value.size());
    }
    w.u8(Terminator);
    for (const auto &entry : entries)
        w.bytes(entry.value);
    return out;
}

} // namespace tdslite::wire
