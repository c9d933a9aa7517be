// qkq_overhead_bench: what the tool costs beside a bare client. At each size a tdslite server in
// this process holds the seeded demo databases; the tool's full headless migration (all six
// categories, as a process of its own) and bare_odbc_client (every statement the tool sends, in the
// same transactions over the same ODBC driver) refill the same target in turn. Repetitions of the
// two are interleaved at random and the medians compared; the tool's peak resident memory is taken
// at each size. Writes overhead.csv and three PNG plots (gnuplot) to the output folder.
//
// Options: --rows=N[,N...] (card and vehicle tables; default 10000,100000,1000000),
//          --repetitions=N (default 5), --out=DIR (default docs/bench).

#include "ChildProcess.h"
#include "EngineClient.h"
#include "Median.h"
#include "ScratchDirectory.h"

#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"
#include "migration/check/SchemaSnapshot.h"
#include "migration/execute/RunLog.h"
#include "migration/link/ConnectionString.h"

#include <engine/Engine.h>
#include <server/InitScript.h>
#include <server/Server.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = std::string(tdslite::fixtures::defaultSourceDatabase);
const std::string kTarget = std::string(tdslite::fixtures::defaultTargetDatabase);
const char16_t kPassword[] = u"bench-Pw0rd";

struct Options
{
    std::vector<long long> rows {10'000, 100'000, 1'000'000};
    int repetitions = 5;
    std::filesystem::path out = "docs/bench";
};

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](const char *name) -> const char * {
            std::size_t length = std::strlen(name);
            return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
        };
        if (const char *list = value("--rows=")) {
            options.rows.clear();
            std::stringstream in(list);
            for (std::string item; std::getline(in, item, ',');)
                options.rows.push_back(std::stoll(item));
        } else if (const char *count = value("--repetitions=")) {
            options.repetitions = std::max(1, std::atoi(count));
        } else if (const char *folder = value("--out=")) {
            options.out = folder;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(64);
        }
    }
    return options;
}

void runScript(tdslite::Backend &backend, const std::string &script)
{
    bench::EngineClient master(backend, u"master");
    for (const auto &batch :
         tdslite::server::splitBatches(QString::fromStdString(script).toStdU16String()))
        master.run(batch.text);
}

void record(std::ofstream &file, char connection, const QString &statement)
{
    const QByteArray text = statement.toUtf8();
    file.put(connection);
    file.write(text.constData(), text.size());
    file.put('\0');
}

void recordTransaction(std::ofstream &file, const QStringList &statements)
{
    record(file, 'T', QStringLiteral("BEGIN TRANSACTION"));
    for (const QString &statement : statements)
        record(file, 'T', statement);
    record(file, 'T', QStringLiteral("COMMIT TRANSACTION"));
}

// Every statement the tool sends for all six categories, in its order, on its connections and in
// its transactions: the check before the first delete (one catalogue query per database, then the
// probe), then the plan's batches, with the row count the run reads back after each copy. The
// demo source has no HasSend column, so its probe finds nothing and the plain column lists are
// used, as in the tool's run.
void writeStatements(const std::filesystem::path &path)
{
    const qkq::Catalogue &catalogue = qkq::standardCatalogue();
    qkq::RunRequest request;
    request.csDbName = QString::fromStdString(kSource);
    for (const qkq::Category &category : catalogue)
        request.categories << category.id;
    const qkq::RunPlan plan = qkq::planRun(catalogue, request, {});
    std::ofstream file(path, std::ios::binary);
    record(file, 'S', qkq::catalogueQuery(qkq::checkedTables(catalogue, request.categories, true)));
    record(file, 'T',
           qkq::catalogueQuery(qkq::checkedTables(catalogue, request.categories, false)));

    for (const qkq::PlannedBatch &batch : plan.batches) {
        if (batch.kind == qkq::PlannedKind::Probe) {
            record(file, 'S', batch.statements.constFirst());
            continue;
        }
        recordTransaction(file, batch.statements);
        if (!batch.rowCountQuery.isEmpty())
            record(file, 'T', batch.rowCountQuery);
    }
}

std::string odbcString(std::uint16_t port, const std::string &database)
{
    qkq::ConnectionFields fields {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
                                  QString::fromStdU16String(kPassword),
                                  QString::fromStdString(database)};
    return qkq::odbcConnectionString(qkq::db::ClientSettings {}, fields).toStdString();
}

struct SizeResult
{
    long long rows = 0;
    double toolMs = 0;
    double bareMs = 0;
    double toolRssKb = 0;
    double bareRssKb = 0;
};

SizeResult measure(long long rows, int repetitions, std::mt19937 &random)
{
    bench::ScratchDirectory scratch;
    tdslite::engine::Engine engine(scratch.path() / "data");
    tdslite::Server server(engine, tdslite::ServerOptions {u"sa", kPassword});
    const std::uint16_t port = server.start();
    using namespace tdslite::fixtures;
    std::fprintf(stderr, "seeding %lld rows...\n", rows);
    runScript(engine, schemaScript(kSource, sourceTables()));
    runScript(engine, schemaScript(kTarget, targetTables()));
    runScript(engine, seedScript(kSource, rows));
    const std::filesystem::path statements = scratch.path() / "statements";
    writeStatements(statements);

    const std::string password = QString::fromStdU16String(kPassword).toStdString();
    auto tool = [&] {
        return bench::runChild(QKQ_PROGRAM,
                               {"--headless", "--server", "127.0.0.1," + std::to_string(port),
                                "--user", "sa", "--source-db", kSource, "--target-db", kTarget,
                                "--categories", "all", "--yes"},
                               {{"QIANKUQIAO_PASSWORD", password},
                                {"QT_LOGGING_RULES", "qkq.migration.run.debug=false"}});
    };
    auto bare = [&] {
        return bench::runChild(BARE_CLIENT, {statements.string()},
                               {{"QKQ_BENCH_SOURCE", odbcString(port, kSource)},
                                {"QKQ_BENCH_TARGET", odbcString(port, kTarget)}});
    };

    // One unmeasured migration first: otherwise whichever program runs first copies into empty
    // tables and skips the deletes every later run makes.
    if (const bench::ChildCost warmUp = bare(); warmUp.exitStatus != 0) {
        std::fprintf(stderr, "the bare client failed with status %d\n", warmUp.exitStatus);
        std::exit(1);
    }
    std::vector<double> toolMs, bareMs, toolRss, bareRss;
    for (int r = 0; r < repetitions; ++r) {
        bool toolFirst = random() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isTool = (turn == 0) == toolFirst;
            const bench::ChildCost cost = isTool ? tool() : bare();
            if (cost.exitStatus != 0) {
                std::fprintf(stderr, "%s failed with status %d\n",
                             isTool ? "the tool" : "the bare client", cost.exitStatus);
                std::exit(1);
            }
            std::fprintf(stderr, "  %s %.0f ms\n", isTool ? "tool" : "bare", cost.wallMs);
            (isTool ? toolMs : bareMs).push_back(cost.wallMs);
            (isTool ? toolRss : bareRss).push_back(static_cast<double>(cost.peakRssKb));
        }
    }
    return {rows, bench::median(toolMs), bench::median(bareMs), bench::median(toolRss),
            bench::median(bareRss)};
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    std::filesystem::create_directories(options.out);
    std::mt19937 random(std::random_device {}());

    std::vector<SizeResult> results;
    for (long long rows : options.rows)
        results.push_back(measure(rows, options.repetitions, random));

    const std::filesystem::path csv = options.out / "overhead.csv";
    std::ofstream table(csv);
    table << "rows,tool_ms,bare_ms,ratio,tool_peak_rss_kb,bare_peak_rss_kb\n";
    std::printf("%10s %12s %12s %7s %14s %14s\n", "rows", "tool ms", "bare ms", "ratio",
                "tool RSS KiB", "bare RSS KiB");
    for (const SizeResult &r : results) {
        const double ratio = r.toolMs / r.bareMs;
        table << r.rows << ',' << r.toolMs << ',' << r.bareMs << ',' << ratio << ',' << r.toolRssKb
              << ',' << r.bareRssKb << '\n';
        std::printf("%10lld %12.0f %12.0f %7.3f %14.0f %14.0f\n", r.rows, r.toolMs, r.bareMs, ratio,
                    r.toolRssKb, r.bareRssKb);
    }
    table.close();

    const std::string plot = std::string("gnuplot -e \"data='") + csv.string() + "'; out='"
        + options.out.string() + "'\" " + PLOT_SCRIPT;
    if (std::system(plot.c_str()) != 0) {
        std::fprintf(stderr, "gnuplot failed: %s\n", plot.c_str());
        return 1;
    }
    return 0;
}
