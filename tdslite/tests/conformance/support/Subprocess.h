#pragma once

// Runs a program to completion with its output captured, for driving real client programs.
// A program still running at the deadline is killed (by its own pid) and reported as timed out.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tdslite::testing {

struct ProcessResult
{
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &extraEnvironment,
                         const std::string &input, std::chrono::seconds deadline);

} // namespace tdslite::testing
