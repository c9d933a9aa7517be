#pragma once

// Runs a program to its end and reports what it cost: wall time from spawn to exit (to within the
// millisecond at which its end is polled), the CPU time the kernel counted for it and its peak
// resident memory.

#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildCost
{
    int exitStatus = -1; // -1: killed by a signal
    double wallMs = 0;
    double cpuMs = 0; // user and system
    long peakRssKb = 0;
};

// User and system time of a getrusage or wait4 answer.
double cpuMilliseconds(const rusage &usage);

// `environment` is added to this process's own.
ChildCost runChild(const std::string &program, const std::vector<std::string> &arguments,
                   const std::map<std::string, std::string> &environment);

} // namespace bench
