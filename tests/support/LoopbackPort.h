#pragma once

#include <QtGlobal>

#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qkq::testing {

// A loopback port that no server answers on, bound so that no one else takes it.
// Refusing: not listening, so a connection attempt is refused at once.
// Silent: listening, so the connection is made and then never answered, as by a server that
// has hung.
class LoopbackPort
{
public:
    enum class Kind { Refusing, Silent };

    explicit LoopbackPort(Kind kind = Kind::Refusing) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0
            || (kind == Kind::Silent && ::listen(fd_, 4) != 0)
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot reserve a loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPort() { ::close(fd_); }
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;

    quint16 port() const { return port_; }

private:
    int fd_;
    quint16 port_ = 0;
};

} // namespace qkq::testing
