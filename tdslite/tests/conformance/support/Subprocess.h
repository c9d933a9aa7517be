#pragma once

// Runs a program to completion with its output captured, for driving real client programs.
// A program still running at the deadline is killed (by its own pid) and reported as timed out.

#include <chrono>
#include <map>
#include <optional>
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

// A program left running while the test talks to it: its stdout is read line by line, its
// stderr goes to the test's own. The destructor kills it if it is still running.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string> &argv,
                 const std::map<std::string, std::string> &extraEnvironment);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The next whole line of stdout without its newline; nothing at end of output or deadline.
    std::optional<std::string> readLine(std::chrono::milliseconds deadline);
    void signal(int signalNumber);
    // The exit code once the program ends; nothing if it is still running at the deadline.
    std::optional<int> wait(std::chrono::milliseconds deadline);

private:
    int pid_ = -1;
    int stdout_ = -1;
    std::string pending_;
    bool exited_ = false;
};

} // namespace tdslite::testing
