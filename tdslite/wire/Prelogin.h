#pragma once

// PRELOGIN: the first exchange of a connection. This server never offers encryption; a client
// that insists on it is told ENCRYPT_NOT_SUP and gives up on its own side with its own message.

#include "ByteWriter.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tdslite::wire {

enum class Encryption : std::uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreloginRequest
{
    std::optional<Encryption> encryption;
    bool mars = false;
};

PreloginRequest parsePrelogin(std::span<const std::uint8_t> payload);

// The server's answer: its version, ENCRYPT_NOT_SUP, no instance, no MARS.
Bytes buildPreloginResponse();

// True when the client's choice means it will not talk without encryption.
inline bool demandsEncryption(const PreloginRequest &request)
{
    return request.encryption == Encryption::On || request.encryption == Encryption::Required;
}

} // namespace tdslite::wire
