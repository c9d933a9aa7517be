// qkq_startup_bench: the tool's window against a minimal Qt Widgets window with one button, both
// built in this tree: time from spawn until the window is exposed (and the process has left),
// and peak resident memory. Runs alternate in random order; medians are compared. Writes
// startup.csv and startup.png to the output folder.
//
// Options: --repetitions=N (default 15), --out=DIR (default docs/bench).

#include "Median.h"
#include "overhead/ChildProcess.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    int repetitions = 15;
    std::filesystem::path out = "docs/bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--repetitions=", 14) == 0)
            repetitions = std::max(1, std::atoi(argv[i] + 14));
        else if (std::strncmp(argv[i], "--out=", 6) == 0)
            out = argv[i] + 6;
        else
            return 64;
    }
    std::filesystem::create_directories(out);
    std::mt19937 random(std::random_device {}());

    const char *kinds[] = {"tool", "minimal"};
    std::vector<double> ms[2], rss[2];
    for (int r = 0; r < repetitions; ++r) {
        const int first = static_cast<int>(random() % 2);
        for (int turn = 0; turn < 2; ++turn) {
            const int kind = (first + turn) % 2;
            const bench::ChildCost cost = bench::runChild(PROBE, {kinds[kind]}, {});
            if (cost.exitStatus != 0) {
                std::fprintf(stderr, "the %s window failed to start (%d)\n", kinds[kind],
                             cost.exitStatus);
                return 1;
            }
            ms[kind].push_back(cost.wallMs);
            rss[kind].push_back(static_cast<double>(cost.peakRssKb));
        }
    }

    const std::filesystem::path csv = out / "startup.csv";
    std::ofstream table(csv);
    table << "window,start_ms,peak_rss_kb\n";
    for (int kind = 0; kind < 2; ++kind) {
        table << kinds[kind] << ',' << bench::median(ms[kind]) << ','
              << bench::median(rss[kind]) << '\n';
        std::printf("%-8s %8.1f ms %10.0f KiB\n", kinds[kind], bench::median(ms[kind]),
                    bench::median(rss[kind]));
    }
    table.close();
    std::printf("ratio    %8.3f    %10.3f\n", bench::median(ms[0]) / bench::median(ms[1]),
                bench::median(rss[0]) / bench::median(rss[1]));

    const std::string plot = std::string("gnuplot -e \"data='") + csv.string() + "'; out='"
        + out.string() + "'\" " + PLOT_SCRIPT;
    return std::system(plot.c_str()) == 0 ? 0 : 1;
}
