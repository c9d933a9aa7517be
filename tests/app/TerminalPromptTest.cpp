// The headless mode on a real terminal: the password prompt must not echo what is typed, and the
// terminal must get its echo back afterwards.

#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The program started on the slave side of a pseudo-terminal; the test is the person typing.
class TerminalSession
{
public:
    explicit TerminalSession(const std::vector<std::string> &arguments)
    {
        // Everything the child needs is prepared before fork: between fork and exec only
        // async-signal-safe calls are allowed.
        std::vector<char *> argv {const_cast<char *>(QKQ_PROGRAM)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (char **entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "QIANKUQIAO_PASSWORD=", 20) != 0)
                envp.push_back(*entry);
        }
        envp.push_back(nullptr);

        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ < 0)
            throw std::runtime_error("forkpty failed");
    }
    ~TerminalSession()
    {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(terminal_);
    }
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Reads what the program shows until `text` appears, the program closes the terminal, or
    // the time runs out. True when `text` appeared.
    bool readUntil(const std::string &text, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (transcript_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait {terminal_, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0)
                return false;
            char buffer[512];
            const ssize_t got = read(terminal_, buffer, sizeof buffer);
            if (got <= 0) {
                closed_ = true;
                return false;
            }
            transcript_.append(buffer, size_t(got));
        }
        return true;
    }

    void type(const std::string &keys)
    {
        ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads until the program closes the terminal; a program still running after `limit` is
    // killed and reported as -1.
    int exitStatus(std::chrono::milliseconds limit)
    {
        readUntil(std::string(1, '\0'), limit);
        if (!closed_)
            kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        if (!closed_)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool echoes() const
    {
        termios settings {};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO);
    }

    const std::string &transcript() const { return transcript_; }

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool closed_ = false;
    std::string transcript_;
};

// A whole run of every category against a port that refuses the connection.
std::vector<std::string> runAgainst(const qkq::testing::LoopbackPort &closed)
{
    return {"--headless",   "--server",    "127.0.0.1," + std::to_string(closed.port()),
            "--user",       "sa",          "--source-db",
            "旧库",         "--target-db", "新库",
            "--categories", "all",         "--yes"};
}

} // namespace

TEST(TerminalPrompt, PasswordIsReadWithoutEchoAndEchoComesBack)
{
    qkq::testing::LoopbackPort closed;
    TerminalSession session(runAgainst(closed));
    ASSERT_TRUE(session.readUntil("Password: ", std::chrono::seconds(30))) << session.transcript();
    EXPECT_FALSE(session.echoes());
    session.type("typed-secret-42\n");

    EXPECT_EQ(session.exitStatus(std::chrono::seconds(60)), 2) << session.transcript();
    EXPECT_EQ(session.transcript().find("typed-secret-42"), std::string::npos)
        << session.transcript();
    EXPECT_NE(session.transcript().find("连接CS数据库失败"), std::string::npos)
        << session.transcript();
    EXPECT_TRUE(session.echoes());
}

// Ctrl-C at the password prompt: the program ends with exit status 3, not by the signal, and the
// terminal echoes again.
TEST(TerminalPrompt, CtrlCAtThePasswordPromptCancelsAndRestoresEcho)
{
    qkq::testing::LoopbackPort closed;
    TerminalSession session(runAgainst(closed));
    ASSERT_TRUE(session.readUntil("Password: ", std::chrono::seconds(30))) << session.transcript();
    EXPECT_FALSE(session.echoes());
    // Typed the instant the prompt shows, before the program may have begun to read.
    session.type("half-typed\x03");
    EXPECT_EQ(session.exitStatus(std::chrono::seconds(30)), 3) << session.transcript();
    EXPECT_NE(session.transcript().find("已取消"), std::string::npos) << session.transcript();
    EXPECT_EQ(session.transcript().find("连接CS数据库失败"), std::string::npos)
        << session.transcript();
    EXPECT_TRUE(session.echoes());
}
