#pragma once

// Two connected sockets: the server side under test and a raw peer the test writes and reads.

#include <wire/Socket.h>

#include <cstdint>
#include <stdexcept>
#include <sys/socket.h>
#include <vector>

namespace tdslite::testing {

struct SocketPair
{
    wire::Socket server;
    wire::Socket peer;

    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        server = wire::Socket(fds[0]);
        peer = wire::Socket(fds[1]);
    }
};

// One packet as a client would send it.
inline std::vector<std::uint8_t> packet(std::uint8_t type, bool last,
                                        const std::vector<std::uint8_t> &data)
{
    std::size_t length = data.size() + 8;
    std::vector<std::uint8_t> out {type,
                                   static_cast<std::uint8_t>(last ? 1 : 0),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length),
                                   0,
                                   0,
                                   1,
                                   0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace tdslite::testing
