/*
 * runProcess spawns a command with stdin, stdout and stderr all piped, feeds it the input, and
 * collects both outputs with poll under one deadline, killing the child with SIGKILL once that
 * deadline passes. ChildProcess spawns a long-running program with only stdout piped, reads lines
 * from it, signals it, and waits for its end with a timeout through a pidfd. Both build the
 * child's environment from the test's own environment plus the given overrides. A ChildProcess
 * that was never reaped by wait is killed and reaped by its destructor.
 */
#include "Subprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace tdslite::testing {

namespace {

// The test's own environment with `extra` laid over it; an empty value removes the variable.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &extra)
{
    std::map<std::string, std::string> environment;
    // Each entry is split at its first '='; an entry without one keeps an empty value. The map
    // also sorts the names and keeps only one value per name.
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        environment[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto &[key, value] : extra) {
        if (value.empty())
            environment.erase(key);
        else
            environment[key] = value;
    }
    std::vector<std::string> out;
    for (const auto &[key, value] : environment)
        out.push_back(key + "=" + value);
    return out;
}

// The pointers point into the strings themselves, so the vector must stay alive and unresized
// until the spawn is done. The trailing nullptr is the terminator that exec requires.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct Pipe
{
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        // O_CLOEXEC keeps the parent's ends out of the child. dup2 in the spawn actions makes
        // copies on descriptors 0, 1 and 2 that do not carry the flag, so those copies survive
        // exec.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &extraEnvironment,
                         const std::string &input, std::chrono::seconds deadline)
{
    std::vector<std::string> envStrings = environmentWith(extraEnvironment);
    std::vector<char *> envp = pointers(envStrings);
    std::vector<std::string> args = argv;
    std::vector<char *> argp = pointers(args);

    std::signal(SIGPIPE, SIG_IGN); // a client that exits early must not kill the test
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    pid_t pid;
    int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    // The parent must drop its copies of the child's ends; otherwise its own write ends would keep
    // the output pipes open and reads would never see end-of-file.
    in.closeRead();
    out.closeWrite();
    err.closeWrite();

    ProcessResult result;
    std::size_t written = 0;
    // With no input, stdin is closed at once so the child sees end-of-file straight away.
    if (input.empty())
        in.closeWrite();
    auto end = std::chrono::steady_clock::now() + deadline;
    // The loop runs until both output pipes reach end-of-file; stdin may still be open at that
    // point.
    while (out.read >= 0 || err.read >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // After the kill, WIFEXITED is false, so exitCode keeps ProcessResult's default value.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        std::vector<pollfd> fds;
        if (in.write >= 0)
            fds.push_back({in.write, POLLOUT, 0});
        if (out.read >= 0)
            fds.push_back({out.read, POLLIN, 0});
        if (err.read >= 0)
            fds.push_back({err.read, POLLIN, 0});
        // EINTR goes round the loop again with the time left recomputed; any other poll error
        // gives up on reading.
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (const auto &p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == in.write) {
                // A partial write advances written, and stdin is closed after an error or once all
                // the input has gone.
                ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
                if (n < 0 || written == input.size())
                    in.closeWrite();
                continue;
            }
            char buffer[4096];
            // A read of 0 or less means end-of-file or an error, and closes that pipe, which also
            // happens when poll reports POLLHUP.
            ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            std::string &target = p.fd == out.read ? result.out : result.err;
            if (n > 0)
                target.append(buffer, static_cast<std::size_t>(n));
            else if (p.fd == out.read)
                out.closeRead();
            else
                err.closeRead();
        }
    }
    // Stdin is closed again here in case the loop ended early.
    in.closeWrite();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Stdin comes from /dev/null and stderr is inherited. The parent keeps the read end through
// std::exchange, so the Pipe destructor closes only the write end, and the child then holds the
// only writer.
ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::map<std::string, std::string> &extraEnvironment)
{
    std::vector<std::string> envStrings = environmentWith(extraEnvironment);
    std::vector<char *> envp = pointers(envStrings);
    std::vector<std::string> args = argv;
    std::vector<char *> argp = pointers(args);
    Pipe out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    pid_t pid;
    int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    pid_ = pid;
    stdout_ = std::exchange(out.read, -1);
}

ChildProcess::~ChildProcess()
{
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
}

// A complete line already in pending_ is returned before anything new is read, and partial data
// stays in pending_ across calls. The returned line excludes '\n'. End-of-file or a read error
// gives nullopt, leaving any unterminated text behind in pending_.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds deadline)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p {stdout_, POLLIN, 0};
        // When poll times out, the loop recomputes the time left and returns nullopt once it
        // reaches zero.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::signal(int signalNumber)
{
    // After wait has reaped the child, its pid may belong to another process, so no signal is
    // sent.
    if (!exited_)
        ::kill(pid_, signalNumber);
}

// Returns the exit code, or 128 plus the signal number for a child ended by a signal, so SIGKILL
// (9) gives 137. It returns nullopt if the deadline passes first.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds deadline)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        // waitpid has no timeout; a pidfd becomes readable when the process ends.
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0)
            throw std::runtime_error("pidfd_open failed");
        // Whether poll reports readiness or times out, the loop goes back to waitpid and the
        // deadline check to decide.
        pollfd p {pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        ::close(pidfd);
    }
}

} // namespace tdslite::testing
