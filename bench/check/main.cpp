// qkq_check_bench: what the check before the first delete costs beside the work it guards. A
// tdslite server in this process holds the seeded databases under the demo names, in one of the
// fixture shapes: the demo (its card and vehicle tables at each size asked for) or wide-text
// (every bounded text column nvarchar(50), each of the fifteen copies moving 50,000 to 100,000
// rows). Three programs run in turn as processes of their own, repetitions interleaved at random,
// and their medians are compared:
//   - the tool's headless check (`--check`: connections, catalogues, the data each copy reads,
//     the site's findings, the row counts);
//   - the tool's whole run without a backup or the comparison (`--yes --no-backup --no-verify`),
//     which makes the same check first, then deletes and refills every target table;
//   - bare_odbc_client sending the copies alone: every delete and INSERT…SELECT in one
//     transaction, nothing read before or after.
// The server times every batch it answers, so the check's time is split by kind of query as well.
// Writes check.csv and check.png (gnuplot) for the demo, check-wide-text.csv for wide-text, to the
// output folder.
//
// With QKQ_BENCH_BATCHES set, every batch of every check is listed on stderr with its server time.
//
// Options: --schema=demo|wide-text (default demo),
//          --rows=N[,N...] (demo only; default 100000,1000000), --repetitions=N (default 5),
//          --out=DIR (default docs/bench), --program=PATH (another build of the tool).

#include "CopiesScript.h"
#include "DemoServer.h"
#include "Median.h"
#include "Plot.h"
#include "QueryKind.h"
#include "ScratchDirectory.h"
#include "SizeOptions.h"
#include "TimedBackend.h"

#include <engine/Engine.h>
#include <server/Server.h>

#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ServerTimes = std::array<double, bench::kQueryKinds>; // ms per QueryKind

ServerTimes serverTimes(const std::vector<bench::TimedBatch> &batches)
{
    ServerTimes times {};
    bool changing = false;
    for (const bench::TimedBatch &batch : batches)
        times[static_cast<int>(bench::queryKind(batch.text, changing))] += batch.ms;
    return times;
}

double serverTotal(const std::vector<bench::TimedBatch> &batches)
{
    double sum = 0;
    for (const bench::TimedBatch &batch : batches)
        sum += batch.ms;
    return sum;
}

// What one child cost: its wall time and the CPU time of both sides, the child's and the server's
// (this process, whose only work meanwhile is serving it). CPU time leaves out the waits for the
// other programs on a shared machine.
struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

double serverCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return bench::cpuMilliseconds(usage);
}

enum class Program { Check, Run, Bare };
constexpr int kPrograms = 3;
const char *const programNames[kPrograms] = {"check", "run", "bare copies"};

struct Result
{
    long long rows = 0; // demo: each card and vehicle table; wide-text: all source tables
    std::array<Cost, kPrograms> cost {}; // medians
    ServerTimes checkServer {}; // medians per kind, over the check processes
    ServerTimes runServer {}; // the same over the runs
    double bareServerMs = 0; // median of the server's time over the bare client's batches
};

ServerTimes medians(const std::vector<ServerTimes> &all)
{
    ServerTimes result {};
    for (int kind = 0; kind < bench::kQueryKinds; ++kind) {
        std::vector<double> values;
        for (const ServerTimes &times : all)
            values.push_back(times[kind]);
        result[kind] = bench::median(values);
    }
    return result;
}

Result measure(const std::string &program, const tdslite::fixtures::DatabaseShape &shape,
               long long rows, int repetitions, std::mt19937 &random)
{
    bench::ScratchDirectory scratch;
    tdslite::engine::Engine engine(scratch.path() / "data");
    bench::TimedBackend timed(engine);
    tdslite::Server server(timed, tdslite::ServerOptions {u"sa", bench::kDemoPassword});
    const std::uint16_t port = server.start();
    std::fprintf(stderr, "seeding...\n");
    bench::createDatabases(engine, shape);
    const std::filesystem::path statements = scratch.path() / "bare-copies";
    bench::writeCopiesScript(statements, port);

    const auto child = [&](Program which) {
        const double serverBefore = serverCpuMs();
        bench::ChildCost cost;
        switch (which) {
        case Program::Check:
            cost = bench::runHeadless(program, port, {"--check"});
            break;
        case Program::Run:
            // The whole run without the backup and the comparison, which the bare copies do not
            // make either.
            cost = bench::runHeadless(program, port, {"--yes", "--no-backup", "--no-verify"});
            break;
        case Program::Bare:
            cost = bench::runChild(BARE_CLIENT, {statements.string()}, {});
            break;
        }
        cost.cpuMs += serverCpuMs() - serverBefore;
        // --check exits 0 when a run may start; any other status is a finding or a failure.
        if (cost.exitStatus != 0) {
            std::fprintf(stderr, "the %s failed with status %d\n",
                         programNames[static_cast<int>(which)], cost.exitStatus);
            std::exit(1);
        }
        return cost;
    };

    // One unmeasured run first widens the personnel name columns and fills the target, so that
    // every measured check counts full target tables and every measured copy deletes them, as in
    // the field.
    child(Program::Run);
    timed.take();
    std::array<std::vector<double>, kPrograms> wallMs, cpuMs;
    std::vector<ServerTimes> checkServer, runServer;
    std::vector<double> bareServer;
    for (int r = 0; r < repetitions; ++r) {
        std::array<Program, kPrograms> order {Program::Check, Program::Run, Program::Bare};
        std::shuffle(order.begin(), order.end(), random);
        for (Program which : order) {
            const bench::ChildCost cost = child(which);
            const int i = static_cast<int>(which);
            std::fprintf(stderr, "  %s %.0f ms, CPU %.0f ms\n", programNames[i], cost.wallMs,
                         cost.cpuMs);
            wallMs[i].push_back(cost.wallMs);
            cpuMs[i].push_back(cost.cpuMs);
            const std::vector<bench::TimedBatch> batches = timed.take();
            if (which == Program::Check && std::getenv("QKQ_BENCH_BATCHES"))
                for (const bench::TimedBatch &batch : batches)
                    std::fprintf(stderr, "    %8.1f ms  %s\n", batch.ms,
                                 QString::fromStdU16String(batch.text)
                                     .simplified()
                                     .left(200)
                                     .toUtf8()
                                     .constData());
            if (which == Program::Check)
                checkServer.push_back(serverTimes(batches));
            else if (which == Program::Run)
                runServer.push_back(serverTimes(batches));
            else
                bareServer.push_back(serverTotal(batches));
        }
    }
    Result result {rows, {}, medians(checkServer), medians(runServer), bench::median(bareServer)};
    for (int i = 0; i < kPrograms; ++i)
        result.cost[i] = {bench::median(wallMs[i]), bench::median(cpuMs[i])};
    return result;
}

bool isCheckKind(int kind)
{
    return kind != static_cast<int>(bench::QueryKind::Change);
}

double checkPart(const ServerTimes &times)
{
    double sum = 0;
    for (int kind = 0; kind < bench::kQueryKinds; ++kind)
        if (isCheckKind(kind))
            sum += times[kind];
    return sum;
}

void writeTable(const std::filesystem::path &csv, const std::vector<Result> &results)
{
    std::ofstream table(csv);
    table << "rows,check_ms,run_ms,bare_ms,check_run_ratio,check_bare_ratio,check_cpu_ms,"
             "run_cpu_ms,bare_cpu_ms,cpu_check_run_ratio,cpu_check_bare_ratio";
    for (int kind = 0; kind < bench::kQueryKinds; ++kind)
        if (isCheckKind(kind))
            table << ",server_" << bench::queryKindName(static_cast<bench::QueryKind>(kind))
                  << "_ms";
    table << ",run_server_check_ms,run_server_changes_ms,bare_server_ms\n";
    std::printf("%10s %9s %9s %9s %10s %10s %9s %9s %9s %10s %10s   server ms in the check:",
                "rows", "check ms", "run ms", "bare ms", "check/run", "check/bare", "CPU check",
                "CPU run", "CPU bare", "check/run", "check/bare");
    for (int kind = 0; kind < bench::kQueryKinds; ++kind)
        if (isCheckKind(kind))
            std::printf(" %s", bench::queryKindName(static_cast<bench::QueryKind>(kind)));
    std::printf("   in the run: check, changes   bare\n");
    for (const Result &r : results) {
        const Cost &check = r.cost[static_cast<int>(Program::Check)];
        const Cost &run = r.cost[static_cast<int>(Program::Run)];
        const Cost &bare = r.cost[static_cast<int>(Program::Bare)];
        table << r.rows << ',' << check.wallMs << ',' << run.wallMs << ',' << bare.wallMs << ','
              << check.wallMs / run.wallMs << ',' << check.wallMs / bare.wallMs << ','
              << check.cpuMs << ',' << run.cpuMs << ',' << bare.cpuMs << ','
              << check.cpuMs / run.cpuMs << ',' << check.cpuMs / bare.cpuMs;
        std::printf("%10lld %9.0f %9.0f %9.0f %10.3f %10.3f %9.0f %9.0f %9.0f %10.3f %10.3f  ",
                    r.rows, check.wallMs, run.wallMs, bare.wallMs, check.wallMs / run.wallMs,
                    check.wallMs / bare.wallMs, check.cpuMs, run.cpuMs, bare.cpuMs,
                    check.cpuMs / run.cpuMs, check.cpuMs / bare.cpuMs);
        for (int kind = 0; kind < bench::kQueryKinds; ++kind)
            if (isCheckKind(kind)) {
                table << ',' << r.checkServer[kind];
                std::printf(" %.0f", r.checkServer[kind]);
            }
        const double runChanges = r.runServer[static_cast<int>(bench::QueryKind::Change)];
        table << ',' << checkPart(r.runServer) << ',' << runChanges << ',' << r.bareServerMs
              << '\n';
        std::printf("   %.0f, %.0f   %.0f\n", checkPart(r.runServer), runChanges, r.bareServerMs);
    }
}

// Takes --schema=NAME out of the arguments; the rest are the options every tool benchmark shares.
std::string takeSchema(int &argc, char **argv)
{
    std::string schema = "demo";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--schema=", 9) == 0)
            schema = argv[i] + 9;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return schema;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string schema = takeSchema(argc, argv);
    const bench::SizeOptions options
        = bench::parseSizeOptions(argc, argv, {{100'000, 1'000'000}, 5, "docs/bench", QKQ_PROGRAM});
    std::filesystem::create_directories(options.out);
    std::mt19937 random(std::random_device {}());

    std::vector<Result> results;
    if (schema == "wide-text") {
        const tdslite::fixtures::DatabaseShape shape = tdslite::fixtures::wideTextShape();
        long long sourceRows = 0;
        for (const auto &[table, rows] : shape.rows)
            sourceRows += rows;
        results.push_back(measure(options.program, shape, sourceRows, options.repetitions, random));
        writeTable(options.out / "check-wide-text.csv", results);
        return 0;
    }
    if (schema != "demo") {
        std::fprintf(stderr, "unknown schema %s: demo or wide-text\n", schema.c_str());
        return 64;
    }
    for (long long rows : options.rows)
        results.push_back(measure(options.program, tdslite::fixtures::demoShape(rows), rows,
                                  options.repetitions, random));
    const std::filesystem::path csv = options.out / "check.csv";
    writeTable(csv, results);
    return bench::plotWithGnuplot(csv, options.out, PLOT_SCRIPT);
}
