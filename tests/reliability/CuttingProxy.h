#pragma once

// A loopback relay between the tool and the server that can cut every connection through it at
// once, both ways, as a pulled cable or a dropped VPN does, while the server stays up.

#include <QtGlobal>

#include <atomic>
#include <thread>
#include <vector>

namespace qkq::testing_reliability {

class CuttingProxy
{
public:
    explicit CuttingProxy(quint16 serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    quint16 port() const { return port_; }
    // Closes every relayed connection; later connections are closed as soon as they arrive.
    void cut();

private:
    struct Pair
    {
        int client;
        int server;
    };

    void relay();
    void closePair(Pair &pair);

    quint16 serverPort_;
    quint16 port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> cut_ {false};
    std::atomic<bool> stopping_ {false};
    std::vector<Pair> pairs_; // only the relay thread touches it
    std::thread thread_;
};

} // namespace qkq::testing_reliability
