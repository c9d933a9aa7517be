#include "Server.h"

#include "ClientConnection.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tdslite {

struct Server::Connection
{
    std::unique_ptr<server::ClientConnection> client;
    std::thread thread;
    std::atomic<bool> finished {false};
};

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

Server::Server(Backend &backend, ServerOptions options)
    : backend_(backend), options_(std::move(options))
{ }

Server::~Server()
{
    stop();
}

std::uint16_t Server::start()
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.bindAddress.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + options_.bindAddress);

    wire::Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.isOpen())
        fail("cannot create a socket");
    int yes = 1;
    ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener.fd(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        fail("cannot bind " + options_.bindAddress + ":" + std::to_string(options_.port));
    if (::listen(listener.fd(), SOMAXCONN) != 0)
        fail("cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener.fd(), reinterpret_cast<sockaddr *>(&address), &length);

    int pipeEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        fail("cannot create the wake-up channel");
    wakeRead_ = wire::Socket(pipeEnds[0]);
    wakeWrite_ = wire::Socket(pipeEnds[1]);
    listener_ = std::move(listener);
    acceptThread_ = std::thread(&Server::acceptLoop, this);
    return ntohs(address.sin_port);
}

void Server::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wakeRead_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        reapFinished();
        auto connection = std::make_unique<Connection>();
        connection->client
            = std::make_unique<server::ClientConnection>(backend_, options_, wire::Socket(fd));
        Connection *raw = connection.get();
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        raw->thread = std::thread([raw] {
            raw->client->run();
            raw->finished = true;
        });
    }
}

void Server::reapFinished()
{
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::stop()
{
    if (acceptThread_.joinable()) {
        std::uint8_t byte = 1;
        wakeWrite_.writeAll(&byte, 1);
        acceptThread_.join();
    }
    listener_.close();
    wakeRead_.close();
    wakeWrite_.close();
    std::lock_guard lock(mutex_);
    for (auto &connection : connections_)
        connection->client->shutdown();
    for (auto &connection : connections_)
        connection->thread.join();
    connections_.clear();
}

} // namespace tdslite
