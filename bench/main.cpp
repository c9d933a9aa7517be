// tdslite_bench: each copy timed through tdslite's engine, through the wire (the tool's ODBC
// layer against an in-process tdslite server) and by SQLite directly on the same data in the
// same run, then the ratios tdslite / SQLite printed per copy. Only the copy
// (delete and insert) is timed; seeding happens once per copy, before its first timing.
//
// Extra options: --narrow_rows=N and --detail_rows=N change the workload sizes.

#include "Cases.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Measured
{
    std::string name;
    bench::CopyWorkload workload;
    bool engineRan = false; // the engine's target was written, directly or over the wire
    bool directRan = false;
};

struct Timing
{
    double realMs = 0;
    double cpuMs = 0;
};

// Console output as usual, and each benchmark's median times kept for the ratios.
// Wall time is what the operator waits for; CPU time of this process is steadier on a shared
// machine but leaves out the waits for the disk.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                failed = true;
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate
                && run.aggregate_name == "median")
                timings[run.run_name.function_name]
                    = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }

    std::map<std::string, Timing> timings;
    bool failed = false;
};

// One copy per repetition, repetitions of all benchmarks interleaved at random (see main), and
// the median kept: load from other processes on a shared machine then falls on every way alike.
// Process CPU time, so that the server thread's work counts on the wire path.
constexpr int kRepetitions = 7;

// A failure (a batch error, a driver that cannot connect) ends that benchmark with its message
// and leaves the others running. `copy` returns the rows it inserted, when it knows them.
void registerTimed(const std::string &name, std::function<void()> prepare,
                   std::function<std::optional<std::int64_t>()> copy, bool &ran)
{
    auto body = [prepare, copy, &ran](benchmark::State &state) {
        try {
            prepare();
            std::optional<std::int64_t> rows;
            for (auto _ : state)
                rows = copy();
            ran = true;
            if (rows)
                state.counters["rows"] = static_cast<double>(*rows);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
        }
    };
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly()
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
}

void registerCopy(Measured &measured)
{
    bench::CopyWorkload &workload = measured.workload;
    registerTimed(
        measured.name + "/tdslite", [&workload] { workload.prepare(); },
        [&workload]() -> std::optional<std::int64_t> {
            return static_cast<std::int64_t>(workload.copyThroughEngine());
        },
        measured.engineRan);
    registerTimed(
        measured.name + "/tdslite-odbc", [&workload] { workload.prepareWire(); },
        [&workload]() -> std::optional<std::int64_t> {
            workload.copyThroughWire();
            return std::nullopt;
        },
        measured.engineRan);
    registerTimed(
        measured.name + "/sqlite", [&workload] { workload.prepare(); },
        [&workload]() -> std::optional<std::int64_t> { return workload.copyDirectly(); },
        measured.directRan);
}

long long takeRowsOption(int &argc, char **argv, const char *option, long long fallback)
{
    const std::size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, length) == 0 && argv[i][length] == '=') {
            const long long rows = std::stoll(argv[i] + length + 1);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return rows;
        }
    }
    return fallback;
}

// Both sides must leave the same rows in the target, or the times compare different work.
// Only called for workloads whose copies all succeeded.
bool sameResult(Measured &measured)
{
    if (!measured.engineRan || !measured.directRan)
        return true;
    const std::int64_t engineRows = measured.workload.engineTargetRows();
    const std::int64_t directRows = measured.workload.directTargetRows();
    if (engineRows == directRows && engineRows > 0)
        return true;
    std::fprintf(stderr, "%s: tdslite left %lld rows, SQLite %lld\n", measured.name.c_str(),
                 static_cast<long long>(engineRows), static_cast<long long>(directRows));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const long long narrowRows = takeRowsOption(argc, argv, "--narrow_rows", 1'000'000);
    const long long detailRows = takeRowsOption(argc, argv, "--detail_rows", 200'000);
    // Interleaving is on unless the command line says otherwise; a later flag wins.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    Measured narrow {"narrow", bench::CopyWorkload(bench::narrowCase(narrowRows))};
    Measured detail {"detail", bench::CopyWorkload(bench::detailCase(detailRows))};
    registerCopy(narrow);
    registerCopy(detail);

    // Plain text: the output usually goes to a log.
    RatioReporter reporter(benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool consistent = true;
    std::printf("\n%-20s %10s %10s %7s %10s %10s %9s\n", "copy", "ms", "sqlite ms", "ratio",
                "cpu ms", "sqlite cpu", "cpu ratio");
    for (Measured *measured : {&narrow, &detail}) {
        consistent = sameResult(*measured) && consistent;
        const auto direct = reporter.timings.find(measured->name + "/sqlite");
        if (direct == reporter.timings.end())
            continue;
        const Timing &d = direct->second;
        for (const char *way : {"/tdslite", "/tdslite-odbc"}) {
            const auto timed = reporter.timings.find(measured->name + way);
            if (timed == reporter.timings.end())
                continue;
            const Timing &t = timed->second;
            std::printf("%-20s %10.1f %10.1f %7.2f %10.1f %10.1f %9.2f\n", timed->first.c_str(),
                        t.realMs, d.realMs, t.realMs / d.realMs, t.cpuMs, d.cpuMs,
                        t.cpuMs / d.cpuMs);
        }
    }
    return consistent && !reporter.failed ? 0 : 1;
}
