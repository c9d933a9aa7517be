#pragma once

// The server's sessions as sys.dm_exec_sessions and sys.sysprocesses show them: who logged in
// (the names of the client's LOGIN7), the current database and whether a batch is running. Any
// session's thread may call any member.

#include <mutex>
#include <string>
#include <vector>

namespace tdslite::engine {

struct SessionRow
{
    int id = 0;
    // A session of the server's own (no client logged in): is_user_process 0, no names.
    bool internal = false;
    std::string login;
    std::string hostName;
    std::string programName;
    std::string database;
    std::string loginTime; // the engine's datetime text, "YYYY-MM-DD HH:MM:SS.mmm"
    bool running = false;
    std::string command; // the statement running or last run, as sys.dm_exec_requests names it
};

class SessionRegistry
{
public:
    // Ids as the server hands them out: the lowest free one, internal sessions from 1 and the
    // clients' from 51, so that a client's id is never below 51.
    int enter(SessionRow session);
    void leave(int id);
    void moveTo(int id, const std::string &database);
    void setRunning(int id, bool running);
    void setCommand(int id, const std::string &command);
    std::vector<SessionRow> sessions() const;

private:
    mutable std::mutex mutex_;
    std::vector<SessionRow> sessions_; // ordered by id
};

} // namespace tdslite::engine
