#pragma once

// One client connection from PRELOGIN to its end: login, then one batch at a time. Runs on
// its own thread; run() returns when the client leaves, breaks the protocol or the server
// shuts the socket down. The backend session dies with it, rolling back what it left open.

#include "ServerOptions.h"

#include <backend/Backend.h>
#include <wire/Login7.h>
#include <wire/Packet.h>
#include <wire/ServerIdentity.h>
#include <wire/Socket.h>
#include <wire/TransactionRequest.h>

#include <memory>

namespace tdslite::server {

class ClientConnection
{
public:
    ClientConnection(Backend &backend, const ServerOptions &options, wire::Socket socket);

    void run();
    // Thread-safe: wakes run() from any blocking read so it returns promptly.
    void shutdown() { socket_.shutdown(); }

private:
    bool logIn();
    bool credentialsMatch(const wire::Login7 &login) const;
    void refuseLogin(const std::vector<ServerMessage> &messages, std::uint32_t packetSize,
                     std::uint32_t tdsVersion = wire::kTds74);
    void acceptLogin(const wire::Login7 &login);
    void serveRequests();
    void executeBatch(const std::u16string &text);
    void executeTransactionRequest(const wire::TransactionRequest &request);
    void acknowledgeAttention();
    void refuseRequest(const std::u16string &what);

    Backend &backend_;
    const ServerOptions &options_;
    wire::Socket socket_;
    std::unique_ptr<Session> session_;
    std::uint32_t packetSize_ = wire::kDefaultPacketSize;
};

} // namespace tdslite::server
