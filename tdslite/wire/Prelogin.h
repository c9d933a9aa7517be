#pragma once

// PRELOGIN: the first exchange of a connection. This server never offers encryption; a client
// that insists on it (ENCRYPT_ON or ENCRYPT_REQ) is told ENCRYPT_NOT_SUP and gives up on its own
// side with its own message. MARS is never offered either.

#include "ByteWriter.h"

#include <backend/ServerVersion.h>

#include <cstdint>
#include <optional>
#include <span>

namespace tdslite::wire {

enum class Encryption : std::uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreloginRequest
{
    std::optional<Encryption> encryption;
};

PreloginRequest parsePrelogin(std::span<const std::uint8_t> payload);

// The server's answer: its version, ENCRYPT_NOT_SUP, no instance, no MARS.
Bytes buildPreloginResponse(const ServerVersion &version = {});

} // namespace tdslite::wire
