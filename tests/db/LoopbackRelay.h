#pragma once

// Loopback stand-ins that sit in front of a test server.
//   CountingRelay: forwards every TCP connection to a port and counts the connections accepted,
//     so a test sees how many logins a client tried, whatever the server did with them.
//   InstanceBrowser: answers the SQL Server browser's question "which port does instance X
//     listen on" (SSRP, UDP 1434) for one instance, so the host\instance form can reach a server
//     that listens on a port of its own.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace qkq::testing {

inline int boundLoopbackSocket(int type, quint16 port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

inline quint16 localPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

class CountingRelay
{
public:
    explicit CountingRelay(quint16 target) : target_(target)
    {
        listener_ = boundLoopbackSocket(SOCK_STREAM, 0);
        if (listener_ < 0 || ::listen(listener_, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = localPort(listener_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~CountingRelay()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        for (std::thread &pipe : pipes_)
            pipe.join();
    }
    CountingRelay(const CountingRelay &) = delete;
    CountingRelay &operator=(const CountingRelay &) = delete;

    quint16 port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0 || stopping_) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            ++accepted_;
            pipes_.emplace_back([this, client] { relay(client); });
        }
    }

    void relay(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(target_);
        if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[8192];
            while (!stopping_ && ::poll(ends, 2, 100) >= 0) {
                bool closed = false;
                for (int i = 0; i < 2 && !closed; ++i) {
                    if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
                    closed = got <= 0 || ::write(ends[1 - i].fd, buffer, got) != got;
                }
                if (closed)
                    break;
            }
        }
        ::close(server);
        ::close(client);
    }

    quint16 target_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::thread acceptor_;
    std::list<std::thread> pipes_; // only the acceptor adds; joined after it ends
};

class InstanceBrowser
{
public:
    // Binds UDP 1434 on loopback; bound() is false where another process holds it.
    InstanceBrowser(std::string instance, quint16 tcpPort)
        : instance_(std::move(instance)), tcpPort_(tcpPort)
    {
        fd_ = boundLoopbackSocket(SOCK_DGRAM, 1434);
        if (fd_ >= 0)
            responder_ = std::thread([this] { answerLoop(); });
    }
    ~InstanceBrowser()
    {
        stopping_ = true;
        if (responder_.joinable())
            responder_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    InstanceBrowser(const InstanceBrowser &) = delete;
    InstanceBrowser &operator=(const InstanceBrowser &) = delete;

    bool bound() const { return fd_ >= 0; }
    int questions() const { return questions_; }

private:
    void answerLoop()
    {
        pollfd end {fd_, POLLIN, 0};
        while (!stopping_) {
            if (::poll(&end, 1, 100) <= 0)
                continue;
            char request[512];
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(fd_, request, sizeof request, 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromLength);
            // CLNT_UCAST_INST (0x04) names one instance; SVR_RESP (0x05) answers with its
            // length and the instance's attributes, the TCP port among them.
            if (got < 1 || request[0] != 0x04)
                continue;
            ++questions_;
            const std::string data = "ServerName;LOCAL;InstanceName;" + instance_
                + ";IsClustered;No;Version;16.0.1000.6;tcp;" + std::to_string(tcpPort_) + ";;";
            std::string reply = {char(0x05), char(data.size() & 0xFF), char(data.size() >> 8)};
            reply += data;
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                     fromLength);
        }
    }

    std::string instance_;
    quint16 tcpPort_;
    int fd_ = -1;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> questions_ = 0;
    std::thread responder_;
};

} // namespace qkq::testing
