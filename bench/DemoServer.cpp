#include "DemoServer.h"

#include "EngineClient.h"

#include "Scripts.h"

#include "migration/link/ConnectionString.h"

#include <server/InitScript.h>

#include <QString>

#include <cstdio>

namespace bench {
namespace {

void runScript(tdslite::Backend &backend, const std::string &script)
{
    EngineClient master(backend, u"master");
    for (const auto &batch :
         tdslite::server::splitBatches(QString::fromStdString(script).toStdU16String()))
        master.run(batch.text);
}

} // namespace

const std::string kDemoSource = std::string(tdslite::fixtures::defaultSourceDatabase);
const std::string kDemoTarget = std::string(tdslite::fixtures::defaultTargetDatabase);
const char16_t kDemoPassword[] = u"bench-Pw0rd";

void createDatabases(tdslite::Backend &backend, const tdslite::fixtures::DatabaseShape &shape)
{
    using namespace tdslite::fixtures;
    runScript(backend, schemaScript(kDemoSource, shape.source));
    runScript(backend, schemaScript(kDemoTarget, shape.target));
    runScript(backend, seedScript(kDemoSource, shape.source, shape.rows));
}

void createDemoDatabases(tdslite::Backend &backend, long long rows)
{
    std::fprintf(stderr, "seeding %lld rows...\n", rows);
    createDatabases(backend, tdslite::fixtures::demoShape(rows));
}

RecordedDemoServer::RecordedDemoServer(long long rows)
    : engine(scratch.path() / "data"), recorder(engine),
      server(recorder, tdslite::ServerOptions {u"sa", kDemoPassword})
{
    port = server.start();
    createDemoDatabases(engine, rows);
}

void tieCardNumbers(tdslite::Backend &backend, int distinct)
{
    std::fprintf(stderr, "giving the cards %d card numbers...\n", distinct);
    runScript(backend,
              "USE [" + kDemoSource
                  + "]\nGO\nUPDATE park_cardinfo SET CardNo = 'T' + "
                    "CAST(AutoID % "
                  + std::to_string(distinct) + " AS varchar(10))\nGO\n");
}

std::string demoOdbcString(std::uint16_t port, const std::u16string &database)
{
    qkq::ConnectionFields fields {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
                                  QString::fromStdU16String(kDemoPassword),
                                  QString::fromStdU16String(database)};
    return qkq::odbcConnectionString(qkq::db::ClientSettings {}, fields).toStdString();
}

ChildCost runHeadless(const std::string &program, std::uint16_t port,
                      const std::vector<std::string> &extra)
{
    std::vector<std::string> arguments {
        "--headless",   "--server",    "127.0.0.1," + std::to_string(port),
        "--user",       "sa",          "--source-db",
        kDemoSource,    "--target-db", kDemoTarget,
        "--categories", "all"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const std::string password = QString::fromStdU16String(kDemoPassword).toStdString();
    return runChild(
        program, arguments,
        {{"QIANKUQIAO_PASSWORD", password}, {"QT_LOGGING_RULES", "qkq.migration.*.debug=false"}});
}

} // namespace bench
