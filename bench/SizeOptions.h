#pragma once

// The options the tool's benchmarks share: --rows=N[,N...] (card and vehicle tables),
// --repetitions=N, --out=DIR (where the figures and plots go) and --program=PATH (the tool to
// measure, e.g. an earlier build of it; the default is this build's).

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct SizeOptions
{
    std::vector<long long> rows;
    int repetitions = 5;
    std::filesystem::path out = "docs/bench";
    std::string program;
};

// Starts from `defaults`; exits with status 64 on an unknown option.
SizeOptions parseSizeOptions(int argc, char **argv, SizeOptions defaults);

} // namespace bench
