#include "Socket.h"

#include "ProtocolError.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace tdslite::wire {

Socket::~Socket()
{
    close();
}

Socket::Socket(Socket &&other) noexcept : fd_(std::exchange(other.fd_, -1)) { }

Socket &Socket::operator=(Socket &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Socket::readExact(std::uint8_t *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd_, buffer + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            throw ConnectionClosed("connection closed by peer");
        } else if (errno != EINTR) {
            throw ConnectionClosed(std::string("receive failed: ") + std::strerror(errno));
        }
    }
}

void Socket::writeAll(const std::uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            throw ConnectionClosed(std::string("send failed: ") + std::strerror(errno));
        }
    }
}

bool Socket::waitReadable(std::chrono::milliseconds timeout) const
{
    pollfd pfd {fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void Socket::shutdown()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void Socket::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace tdslite::wire
