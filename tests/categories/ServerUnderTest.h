#pragma once

// The server the end-to-end tests run against: the one named by QKQ_TEST_SERVER ("host,port"),
// QKQ_TEST_LOGIN and QKQ_TEST_PASSWORD when they are set, else tdslite in-process.
//
// On a named server every database a test asks for gets a name of its own (the name asked for
// and a suffix unique to this process), so that tests running side by side, and a site's own
// databases, are never touched; those databases are dropped when the server object goes. The
// test's own sessions go over the wire there, so they see what the tool sees.

#include "BackendSql.h"
#include "TdsliteInstance.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qkq::testing_categories {

struct NamedServer
{
    QString address; // "host,port", as the operator types it
    QString login;
    QString password;
};

// The server of QKQ_TEST_SERVER and its login, when the variables are set.
std::optional<NamedServer> namedServerFromEnvironment();

class ServerUnderTest
{
public:
    // `version`: the SQL Server version tdslite presents; a named server presents its own.
    explicit ServerUnderTest(tdslite::ServerVersion version = {});
    // Drops every database made through databaseName() on a named server.
    ~ServerUnderTest();
    ServerUnderTest(const ServerUnderTest &) = delete;
    ServerUnderTest &operator=(const ServerUnderTest &) = delete;

    bool isTdslite() const { return tdslite_ != nullptr; }
    // The in-process tdslite, for what only it can do (its server conditions, the batches it
    // received, its backup folder). Throws std::logic_error on a named server: call it only
    // after a test skipped there (ServerNeeds.h).
    TdsliteInstance &tdslite();
    const TdsliteInstance &tdslite() const;
    tdslite::engine::ServerConditions &conditions() { return tdslite().conditions(); }
    QStringList receivedBatches() const { return tdslite().receivedBatches(); }
    std::filesystem::path backupDirectory() const { return tdslite().backupDirectory(); }

    QString address() const;
    // The port it listens on at this machine's loopback address; none for a server elsewhere.
    std::optional<quint16> loopbackPort() const;
    QString login() const;
    QString password() const;

    // The name the database a test calls `wanted` has on this server: `wanted` itself on
    // tdslite, `wanted` with this process's suffix on a named server, where it is then dropped
    // with this object. The caller creates the database.
    std::string databaseName(const std::string &wanted);

    // A session of the test's own on `database` (master when empty).
    SqlSession session(const std::string &database);
    // Runs a script's batches, split at lines holding only GO, on one session in master.
    void runScript(const std::string &script);

private:
    std::unique_ptr<TdsliteInstance> tdslite_;
    std::optional<NamedServer> named_;
    std::vector<std::string> created_;
};

} // namespace qkq::testing_categories
