#pragma once

// LOGIN7: the client's identity, its requested packet size and initial database.

#include <cstdint>
#include <span>
#include <string>

namespace tdslite::wire {

struct Login7
{
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;
    std::u16string hostName;
    std::u16string userName;
    std::u16string password;
    std::u16string appName;
    std::u16string serverName;
    std::u16string language;
    std::u16string database;
};

Login7 parseLogin7(std::span<const std::uint8_t> payload);

// Clients scramble the password: each byte has its nibbles swapped and is XORed with 0xA5.
std::u16string deobfuscatePassword(std::span<const std::uint8_t> raw);

} // namespace tdslite::wire
