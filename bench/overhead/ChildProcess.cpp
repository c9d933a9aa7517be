#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

extern char **environ;

namespace bench {

namespace {

// The high-water mark of the process's resident memory in KiB (VmHWM), or 0 where it cannot be
// read.
long residentPeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

double cpuMilliseconds(const rusage &usage)
{
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

ChildCost runChild(const std::string &program, const std::vector<std::string> &arguments,
                   const std::map<std::string, std::string> &environment)
{
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v) {
        std::string entry = *v;
        if (!environment.count(entry.substr(0, entry.find('='))))
            variables.push_back(entry);
    }
    for (const auto &[name, value] : environment)
        variables.push_back(name + '=' + value);

    std::vector<char *> argv {const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The child's output is not wanted: it would only slow the measurement.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    // The kernel's peak for the child (ru_maxrss) is at least this process's own, whose memory the
    // child shares until its exec; the child's own image starts a high-water mark afresh, read
    // here while it runs.
    int status = 0;
    rusage usage {};
    long peakKb = 0;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        peakKb = std::max(peakKb, residentPeakKb(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto end = std::chrono::steady_clock::now();

    ChildCost cost;
    cost.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    cost.cpuMs = cpuMilliseconds(usage);
    cost.peakRssKb = peakKb;
    return cost;
}

} // namespace bench
