// qkq_comparison_bench: what comparing each copy with its source costs beside the copy, and what
// the whole run costs beside a bare client sending only the copies. At each size a tdslite server
// in this process holds the seeded demo databases (card and vehicle tables at that many rows) and
// times every batch it answers. Four programs refill the target in turn, repetitions interleaved
// at random:
//   compare   the headless tool with the comparison, without the backup (--yes --no-backup)
//   plain     the same without the comparison (--yes --no-backup --no-verify)
//   whole     the whole run: check, backup, the one transaction, the comparison (--yes)
//   bare      bare_odbc_client sending only the plan's statements: the copies in one transaction
// Medians of wall time are compared, and the server's time in the comparing runs is split into the
// check before the run, the copies (deletes, inserts, the row counts) and the comparison (its
// reads of the target's shape and its joins), in all and per table. Writes comparison.csv,
// comparison-tables.csv and two PNG plots (gnuplot) to the output folder.
//
// Options: --rows=N[,N...] (default 100000,1000000), --repetitions=N (default 3),
//          --out=DIR (default docs/bench), --program=PATH (another build of the tool),
//          --card-numbers=N: park_cardinfo's CardNo, the order of its numbering and the key its
//          comparison would match rows on, holds only N distinct values (heavy ties); its
//          comparison's time beside its copy's is the figure to watch as the rows grow.
//          The files are then named comparison-ties*.csv.

#include "CopiesScript.h"
#include "DemoServer.h"
#include "Median.h"
#include "Plot.h"
#include "SessionRecorder.h"
#include "SizeOptions.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

enum Program { Compare, Plain, Whole, Bare, kPrograms };
const char *const kProgramNames[kPrograms] = {"compare", "plain", "whole", "bare"};

// The server's time on a comparing run, by part.
struct ServerSplit
{
    double check = 0; // everything before the run's transaction
    double copies = 0;
    double comparison = 0;
    std::map<std::string, std::array<double, 2>> tables; // copies, comparison
};

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Told from the batches' text: the run's transaction begins with XACT_ABORT, each copy with its
// delete; the comparison's batches name its own columns (qkq_…) or read the catalogue views.
ServerSplit splitOf(const std::vector<bench::RecordedEvent> &run)
{
    ServerSplit split;
    bool inRun = false;
    std::string table;
    for (const bench::RecordedEvent &event : run) {
        if (event.opened)
            continue;
        const std::string text = lower(QString::fromStdU16String(event.text).toStdString());
        if (!inRun) {
            inRun = text.find("xact_abort on") != std::string::npos
                && text.find("begin transaction") != std::string::npos;
            split.check += event.ms;
            continue;
        }
        if (text.rfind("delete from ", 0) == 0)
            table = text.substr(12);
        const bool comparing
            = text.find("qkq_") != std::string::npos || text.find("sys.") != std::string::npos;
        (comparing ? split.comparison : split.copies) += event.ms;
        split.tables[table][comparing ? 1 : 0] += event.ms;
    }
    return split;
}

struct SizeResult
{
    long long rows = 0;
    std::array<double, kPrograms> wallMs {}; // medians
    double serverCheckMs = 0; // medians over the comparing runs
    double serverCopiesMs = 0;
    double serverComparisonMs = 0;
    std::map<std::string, std::array<double, 2>> tables; // medians: copies, comparison
};

SizeResult measure(const std::string &program, long long rows, int cardNumbers, int repetitions,
                   std::mt19937 &random)
{
    bench::RecordedDemoServer demo(rows);
    if (cardNumbers > 0)
        bench::tieCardNumbers(demo.engine, cardNumbers);
    const std::uint16_t port = demo.port;
    bench::SessionRecorder &recorder = demo.recorder;
    const std::filesystem::path script = demo.scratch.path() / "copies";
    bench::writeCopiesScript(script, port);

    auto run = [&](Program which) {
        switch (which) {
        case Compare:
            return bench::runHeadless(program, port, {"--yes", "--no-backup"});
        case Plain:
            return bench::runHeadless(program, port, {"--yes", "--no-backup", "--no-verify"});
        case Whole:
            return bench::runHeadless(program, port, {"--yes"});
        default:
            return bench::runChild(BARE_CLIENT, {script.string()}, {});
        }
    };
    auto mustRun = [&](Program which) {
        const bench::ChildCost cost = run(which);
        if (cost.exitStatus != 0) {
            std::fprintf(stderr, "%s failed with status %d\n", kProgramNames[which],
                         cost.exitStatus);
            std::exit(1);
        }
        return cost;
    };

    // One unmeasured run first fills the target, so that every measured run deletes full tables.
    mustRun(Plain);
    std::array<std::vector<double>, kPrograms> wall;
    std::vector<ServerSplit> splits;
    for (int r = 0; r < repetitions; ++r) {
        std::array<Program, kPrograms> order {Compare, Plain, Whole, Bare};
        std::shuffle(order.begin(), order.end(), random);
        for (Program which : order) {
            recorder.start();
            const bench::ChildCost cost = mustRun(which);
            const std::vector<bench::RecordedEvent> events = recorder.take();
            wall[which].push_back(cost.wallMs);
            std::fprintf(stderr, "  %s %.0f ms", kProgramNames[which], cost.wallMs);
            if (which == Compare) {
                splits.push_back(splitOf(events));
                std::fprintf(stderr, " (server: check %.0f, copies %.0f, comparison %.0f)",
                             splits.back().check, splits.back().copies, splits.back().comparison);
            }
            std::fprintf(stderr, "\n");
        }
    }

    SizeResult result;
    result.rows = rows;
    for (int p = 0; p < kPrograms; ++p)
        result.wallMs[p] = bench::median(wall[p]);
    auto medianOf = [&](auto part) {
        std::vector<double> values;
        for (const ServerSplit &split : splits)
            values.push_back(part(split));
        return bench::median(values);
    };
    result.serverCheckMs = medianOf([](const ServerSplit &s) { return s.check; });
    result.serverCopiesMs = medianOf([](const ServerSplit &s) { return s.copies; });
    result.serverComparisonMs = medianOf([](const ServerSplit &s) { return s.comparison; });
    for (const auto &[table, times] : splits.front().tables)
        for (int part = 0; part < 2; ++part)
            result.tables[table][part] = medianOf([&, table = table](const ServerSplit &s) {
                const auto found = s.tables.find(table);
                return found == s.tables.end() ? 0.0 : found->second[part];
            });
    return result;
}

// Takes --card-numbers=N out of the arguments (0 without it); the rest are the options every tool
// benchmark shares.
int takeCardNumbers(int &argc, char **argv)
{
    int cardNumbers = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--card-numbers=", 15) == 0)
            cardNumbers = std::max(1, std::atoi(argv[i] + 15));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return cardNumbers;
}

} // namespace

int main(int argc, char **argv)
{
    const int cardNumbers = takeCardNumbers(argc, argv);
    const bench::SizeOptions options
        = bench::parseSizeOptions(argc, argv, {{100'000, 1'000'000}, 3, "docs/bench", QKQ_PROGRAM});
    std::filesystem::create_directories(options.out);
    std::mt19937 random(std::random_device {}());

    std::vector<SizeResult> results;
    for (long long rows : options.rows)
        results.push_back(measure(options.program, rows, cardNumbers, options.repetitions, random));

    const std::string name = cardNumbers > 0 ? "comparison-ties" : "comparison";
    const std::filesystem::path csv = options.out / (name + ".csv");
    std::ofstream table(csv);
    table << "rows,compare_ms,plain_ms,whole_ms,bare_ms,comparison_wall_ms,server_check_ms,"
             "server_copies_ms,server_comparison_ms,comparison_over_copies,whole_over_bare\n";
    std::ofstream perTable(options.out / (name + "-tables.csv"));
    perTable << "rows,table,server_copy_ms,server_comparison_ms\n";
    std::printf("%10s %10s %10s %10s %10s   server ms: %8s %8s %10s %7s %11s\n", "rows", "compare",
                "plain", "whole", "bare", "check", "copies", "comparison", "cmp/cp", "whole/bare");
    for (const SizeResult &r : results) {
        const double overCopies = r.serverComparisonMs / r.serverCopiesMs;
        const double overBare = r.wallMs[Whole] / r.wallMs[Bare];
        table << r.rows << ',' << r.wallMs[Compare] << ',' << r.wallMs[Plain] << ','
              << r.wallMs[Whole] << ',' << r.wallMs[Bare] << ','
              << r.wallMs[Compare] - r.wallMs[Plain] << ',' << r.serverCheckMs << ','
              << r.serverCopiesMs << ',' << r.serverComparisonMs << ',' << overCopies << ','
              << overBare << '\n';
        std::printf("%10lld %10.0f %10.0f %10.0f %10.0f              %8.0f %8.0f %10.0f %7.3f "
                    "%11.3f\n",
                    r.rows, r.wallMs[Compare], r.wallMs[Plain], r.wallMs[Whole], r.wallMs[Bare],
                    r.serverCheckMs, r.serverCopiesMs, r.serverComparisonMs, overCopies, overBare);
        for (const auto &[name, times] : r.tables) {
            perTable << r.rows << ',' << name << ',' << times[0] << ',' << times[1] << '\n';
            std::printf("    %-40s copy %8.0f ms, comparison %8.0f ms\n", name.c_str(), times[0],
                        times[1]);
        }
    }
    table.close();
    perTable.close();

    // The plots show the demo's sizes; the ties' figures are read from the table.
    if (cardNumbers > 0)
        return 0;
    return bench::plotWithGnuplot(csv, options.out, PLOT_SCRIPT);
}
