#pragma once

// The tdslite program as a subprocess on a free loopback port, its databases in a folder the
// test owns, so that the test can kill it the hard way and read the files it leaves behind.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qkq::testing_reliability {

class ServerProcess
{
public:
    // Runs each script (T-SQL batches split at GO) before listening; throws when it does not
    // start in time.
    ServerProcess(const QString &dataDirectory, const QStringList &initScripts,
                  const QString &password);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    quint16 port() const { return port_; }
    // SIGKILL: no clean-up of any kind, as when the server's machine loses power.
    void kill();

private:
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace qkq::testing_reliability
