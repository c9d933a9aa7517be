#pragma once

// tdslite over its SQLite engine, in-process on a free loopback port, with its databases in a
// fresh temporary directory that goes away with the fixture. Setup and checks run on sessions
// of their own, straight on the engine, so they never depend on the client code under test.

#include "TestLogin.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace tdslite {
class Server;
namespace engine {
class Engine;
}
} // namespace tdslite

namespace qkq::testing_support {

// A batch that the engine answered with an error; what() is the server's text.
class EngineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EngineServer
{
public:
    // The server accepts the login "sa" with the given password (a fresh random one by default).
    explicit EngineServer(QString password = randomPassword());
    ~EngineServer();
    EngineServer(const EngineServer &) = delete;
    EngineServer &operator=(const EngineServer &) = delete;

    std::uint16_t port() const { return port_; }
    const QString &password() const { return password_; }
    // "127.0.0.1,<port>", as the operator would type it.
    QString address() const;

    // Runs a batch in the database (master when empty); throws EngineError on any error.
    void execute(const QString &database, const QString &batch);
    // The rows of a query, values joined by '|', NULL as "NULL".
    QStringList rows(const QString &database, const QString &query);
    qint64 rowCount(const QString &database, const QString &table);

private:
    QTemporaryDir directory_;
    QString password_;
    std::unique_ptr<tdslite::engine::Engine> engine_;
    std::unique_ptr<tdslite::Server> server_;
    std::uint16_t port_ = 0;
};

} // namespace qkq::testing_support
