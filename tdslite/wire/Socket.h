#pragma once

// An owned, connected stream socket. Reads and writes either complete or throw ConnectionClosed;
// writes never raise SIGPIPE. shutdown() may be called from another thread to wake a reader.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tdslite::wire {

class Socket
{
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) { }
    ~Socket();
    Socket(Socket &&other) noexcept;
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    void readExact(std::uint8_t *buffer, std::size_t size);
    void writeAll(const std::uint8_t *data, std::size_t size);
    // True when a read would not block (data, end of stream or an error), within the timeout.
    bool waitReadable(std::chrono::milliseconds timeout) const;
    // Ends both directions; a thread blocked in readExact wakes with ConnectionClosed.
    void shutdown();
    void close();

private:
    int fd_ = -1;
};

} // namespace tdslite::wire
