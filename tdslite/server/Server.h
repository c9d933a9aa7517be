#pragma once

// A TDS server over any Backend, for in-process use by tests and by the tdslite program.
//
// start() binds, listens and returns the real port; connections are accepted from then on,
// each served on its own thread. stop() (also run by the destructor) closes the listener and
// every connection and joins their threads; sessions are destroyed, rolling back what they
// left open. The backend must outlive the server. start() and stop() are for one thread.

#include "ServerOptions.h"

#include <backend/Backend.h>
#include <wire/Socket.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tdslite {

namespace server {
class ClientConnection;
}

class Server
{
public:
    Server(Backend &backend, ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Throws std::runtime_error when the address cannot be bound.
    std::uint16_t start();
    void stop();

private:
    struct Connection;

    void acceptLoop();
    void reapFinished();

    Backend &backend_;
    const ServerOptions options_;
    wire::Socket listener_;
    wire::Socket wakeRead_;
    wire::Socket wakeWrite_;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace tdslite
