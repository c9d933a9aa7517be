#pragma once

#include <cstdint>
#include <string>

namespace tdslite {

// The one SQL login the server accepts, and where it listens. Port 0 picks a free port.
struct ServerOptions
{
    std::u16string login;
    std::u16string password;
    std::uint16_t port = 0;
    std::string bindAddress = "127.0.0.1";
};

} // namespace tdslite
