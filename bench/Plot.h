#pragma once

// Draws a benchmark's figures: a gnuplot script given the CSV file (`data`) and the output folder
// (`out`) on its command line.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// The exit status for main: 0 once the plots are written, 1 (with the command said) otherwise.
inline int plotWithGnuplot(const std::filesystem::path &csv, const std::filesystem::path &out,
                           const char *script)
{
    const std::string plot = std::string("gnuplot -e \"data='") + csv.string() + "'; out='"
        + out.string() + "'\" " + script;
    if (std::system(plot.c_str()) != 0) {
        std::fprintf(stderr, "gnuplot failed: %s\n", plot.c_str());
        return 1;
    }
    return 0;
}

} // namespace bench
