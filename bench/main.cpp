// tdslite_bench: each copy timed through tdslite's engine and by SQLite directly on the same
// data in the same run, then the ratio tdslite / SQLite printed per copy. Only the copy
// (delete and insert) is timed; seeding happens once per copy, before its first timing.
//
// Extra options: --narrow_rows=N and --detail_rows=N change the workload sizes.

#include "Cases.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Measured
{
    std::string name;
    bench::CopyWorkload workload;
    bool engineRan = false;
    bool directRan = false;
};

// Console output as usual, and each benchmark's mean time per iteration kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> milliseconds;
};

void registerCopy(Measured &measured)
{
    constexpr int iterations = 3;
    benchmark::RegisterBenchmark((measured.name + "/tdslite").c_str(),
                                 [&measured](benchmark::State &state) {
                                     measured.workload.prepare();
                                     std::uint64_t rows = 0;
                                     for (auto _ : state)
                                         rows = measured.workload.copyThroughEngine();
                                     measured.engineRan = true;
                                     state.counters["rows"] = static_cast<double>(rows);
                                 })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((measured.name + "/sqlite").c_str(),
                                 [&measured](benchmark::State &state) {
                                     measured.workload.prepare();
                                     std::int64_t rows = 0;
                                     for (auto _ : state)
                                         rows = measured.workload.copyDirectly();
                                     measured.directRan = true;
                                     state.counters["rows"] = static_cast<double>(rows);
                                 })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    Measured narrow {"narrow", bench::CopyWorkload(bench::narrowCase(narrowRows))};
    Measured detail {"detail", bench::CopyWorkload(bench::detailCase(detailRows))};
    registerCopy(narrow);
    registerCopy(detail);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool consistent = true;
    std::printf("\n%-8s %12s %12s %8s\n", "copy", "tdslite ms", "sqlite ms", "ratio");
    for (Measured *measured : {&narrow, &detail}) {
        consistent = sameResult(*measured) && consistent;
        const auto engine = reporter.milliseconds.find(measured->name + "/tdslite");
        const auto direct = reporter.milliseconds.find(measured->name + "/sqlite");
        if (engine == reporter.milliseconds.end() || direct == reporter.milliseconds.end())
            continue;
        std::printf("%-8s %12.1f %12.1f %8.2f\n", measured->name.c_str(), engine->second,
                    direct->second, engine->second / direct->second);
    }
    return consistent ? 0 : 1;
}
