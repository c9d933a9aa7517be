#pragma once

// The demo databases served by tdslite in the benchmark's own process, as the tool's benchmarks
// use them: both schemas and the seeded source, its card and vehicle tables grown to a number of
// rows, and the headless tool run against them as a process of its own.

#include "ScratchDirectory.h"
#include "overhead/ChildProcess.h"
#include "overhead/SessionRecorder.h"

#include "DatabaseShapes.h"

#include <backend/Backend.h>
#include <engine/Engine.h>
#include <server/Server.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

extern const std::string kDemoSource;
extern const std::string kDemoTarget;
extern const char16_t kDemoPassword[];

// Creates both databases under the demo names through `backend` (a master session) in the given
// shape, and seeds the source.
void createDatabases(tdslite::Backend &backend, const tdslite::fixtures::DatabaseShape &shape);

// The demo shape, its card and vehicle tables grown to `rows`.
void createDemoDatabases(tdslite::Backend &backend, long long rows);

// Gives park_cardinfo's CardNo in the demo source only `distinct` values, each repeated over the
// table: the copy numbers the cards in CardNo order, and the comparison meets heavy ties.
void tieCardNumbers(tdslite::Backend &backend, int distinct);

// The seeded demo databases in a scratch directory, served on a port of their own with every
// client's logins and batches recorded (once `recorder.start()` is called).
struct RecordedDemoServer
{
    explicit RecordedDemoServer(long long rows);

    ScratchDirectory scratch;
    tdslite::engine::Engine engine;
    SessionRecorder recorder;
    tdslite::Server server;
    std::uint16_t port = 0;
};

// The ODBC connection string of a login to `database` on the server on `port`, as the tool
// writes it.
std::string demoOdbcString(std::uint16_t port, const std::u16string &database);

// `program --headless` on every category against the server on `port`, with `extra` after the
// connection options (e.g. --check, or --yes --no-backup).
ChildCost runHeadless(const std::string &program, std::uint16_t port,
                      const std::vector<std::string> &extra);

} // namespace bench
