// qkq_overhead_bench: what the tool costs beside a bare client. At each size a tdslite server in
// this process holds the seeded demo databases; the tool's full headless migration (all six
// categories, as a process of its own, without the backup and the comparison) and
// bare_odbc_client refill the same target in turn. The bare client sends what the tool sent in
// an unmeasured run before, statement for statement on the same connections (the check, the one
// transaction of all the copies, the row counts), over the same ODBC driver. Repetitions of the
// two are interleaved at random and the medians compared; the tool's peak resident memory is taken
// at each size. Writes overhead.csv and three PNG plots (gnuplot) to the output folder.
//
// Options: --rows=N[,N...] (card and vehicle tables; default 10000,100000,1000000),
//          --repetitions=N (default 5), --out=DIR (default docs/bench), --program=PATH.

#include "BareClientScript.h"
#include "ChildProcess.h"
#include "DemoServer.h"
#include "Median.h"
#include "Plot.h"
#include "SessionRecorder.h"
#include "SizeOptions.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The bare client's script: every login and batch of the recorded run, in order.
void writeScript(const std::filesystem::path &path, const std::vector<bench::RecordedEvent> &run,
                 std::uint16_t port)
{
    bench::BareClientScript script(path);
    for (const bench::RecordedEvent &event : run) {
        if (event.opened)
            script.connect(bench::demoOdbcString(port, event.text));
        else
            script.send(event.session, QString::fromStdU16String(event.text).toStdString());
    }
}

struct SizeResult
{
    long long rows = 0;
    double toolMs = 0;
    double bareMs = 0;
    double toolRssKb = 0;
    double bareRssKb = 0;
};

SizeResult measure(const std::string &program, long long rows, int repetitions,
                   std::mt19937 &random)
{
    bench::RecordedDemoServer demo(rows);
    const std::uint16_t port = demo.port;
    bench::SessionRecorder &recorder = demo.recorder;

    // Like with like: the bare client neither backs up nor compares.
    auto tool = [&] {
        return bench::runHeadless(program, port, {"--yes", "--no-backup", "--no-verify"});
    };
    // One unmeasured run of the tool first, recorded for the bare client. It also fills the
    // target: otherwise whichever program ran first would copy into empty tables and skip the
    // deletes every later run makes.
    recorder.start();
    if (const bench::ChildCost warmUp = tool(); warmUp.exitStatus != 0) {
        std::fprintf(stderr, "the tool failed with status %d\n", warmUp.exitStatus);
        std::exit(1);
    }
    const std::filesystem::path script = demo.scratch.path() / "script";
    const std::vector<bench::RecordedEvent> recorded = recorder.take();
    writeScript(script, recorded, port);
    std::fprintf(stderr, "  the tool sent %zu batches\n", recorded.size());
    auto bare = [&] { return bench::runChild(BARE_CLIENT, {script.string()}, {}); };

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
    const bench::SizeOptions options = bench::parseSizeOptions(
        argc, argv, {{10'000, 100'000, 1'000'000}, 5, "docs/bench", QKQ_PROGRAM});
    std::filesystem::create_directories(options.out);
    std::mt19937 random(std::random_device {}());

    std::vector<SizeResult> results;
    for (long long rows : options.rows)
        results.push_back(measure(options.program, rows, options.repetitions, random));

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

    return bench::plotWithGnuplot(csv, options.out, PLOT_SCRIPT);
}
