/*
 * Relays TCP between a client and a server on loopback, and can drop every relayed connection at
 * once. The constructor binds a listener to a kernel-chosen loopback port, opens a wake pipe and
 * starts the relay thread. That thread accepts each client, opens a matching connection to the
 * server port and copies bytes both ways using poll. cut() and the destructor set an atomic flag,
 * then write a byte to the pipe so a blocked poll returns and the loop sees the flag.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qkq::testing_reliability {
namespace {

// The address and port are stored in network byte order; port 0 asks the kernel to choose a free
// port at bind.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// send may write only part of the buffer, so it loops. MSG_NOSIGNAL makes a send to a closed peer
// return an error instead of raising SIGPIPE. A zero or error result gives false.
bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

CuttingProxy::CuttingProxy(quint16 serverPort) : serverPort_(serverPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address)
        || ::listen(listener_, 8)
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length)
        || ::pipe(wake_))
        throw std::runtime_error("cannot set up the relay");
    // getsockname reads back the port the kernel gave to the port-0 bind.
    port_ = ntohs(address.sin_port);
    // The thread starts only after every descriptor is open, so relay() never sees -1 in listener_
    // or wake_.
    thread_ = std::thread([this] { relay(); });
}

CuttingProxy::~CuttingProxy()
{
    // The flag is set before the wake byte, so the woken loop sees it. join() comes before closing
    // pairs because only the relay thread may touch pairs_.
    stopping_ = true;
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (Pair &pair : pairs_)
        closePair(pair);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void CuttingProxy::cut()
{
    // cut_ is never reset, so each later loop pass closes every pair again and refuses new
    // clients.
    cut_ = true;
    (void)!::write(wake_[1], "x", 1);
}

void CuttingProxy::closePair(Pair &pair)
{
    for (int fd : {pair.client, pair.server}) {
        if (fd < 0)
            continue;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // The -1 marks the pair for removal at the top of the next pass.
    pair = {-1, -1};
}

void CuttingProxy::relay()
{
    char buffer[65536];
    while (!stopping_) {
        if (cut_)
            for (Pair &pair : pairs_)
                closePair(pair);
        // Pairs are removed only here, so during a pass fds[2 + 2*i] stays aligned with pairs_[i].
        std::erase_if(pairs_, [](const Pair &pair) { return pair.client < 0; });

        std::vector<pollfd> fds {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Pair &pair : pairs_) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        const std::size_t polled = pairs_.size(); // a pair accepted below waits for the next poll
        // Draining the pipe stops the next poll from returning at once on the same wake byte.
        if (fds[1].revents)
            (void)!::read(wake_[0], buffer, sizeof buffer);
        if (fds[0].revents & POLLIN) {
            int client = ::accept(listener_, nullptr, nullptr);
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(serverPort_);
            // After a cut, or when accept, socket or connect fails, both ends are closed at once.
            // closePair skips any descriptor that is -1.
            if (cut_ || client < 0 || server < 0
                || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address)) {
                Pair refused {client, server};
                closePair(refused);
            } else {
                pairs_.push_back({client, server});
            }
        }
        for (std::size_t i = 0; i < polled; ++i) {
            Pair &pair = pairs_[i];
            for (int side = 0; side < 2; ++side) {
                const pollfd &polled = fds[2 + 2 * i + side];
                // The other side of this pair may already have closed it earlier in this same
                // pass.
                if (pair.client < 0 || !polled.revents)
                    continue;
                int from = side == 0 ? pair.client : pair.server;
                int to = side == 0 ? pair.server : pair.client;
                ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                // A recv of 0 means the peer closed, and a failed send means the other end is
                // gone. Either one closes both sockets, so an EOF from the client also ends the
                // server side.
                if (got <= 0 || !sendAll(to, buffer, got))
                    closePair(pair);
            }
        }
    }
}

} // namespace qkq::testing_reliability
