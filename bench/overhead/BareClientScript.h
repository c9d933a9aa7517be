#pragma once

// The script bare_odbc_client runs: records separated by NUL, each either '@' and an ODBC
// connection string, which opens the next connection (numbered from 0), or a connection's number,
// ':' and a statement sent on that connection as a batch of its own. Text is UTF-8.

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

class BareClientScript
{
public:
    explicit BareClientScript(const std::filesystem::path &path);

    // The number the connection has in the script.
    int connect(const std::string &odbcConnectionString);
    void send(int connection, const std::string &statement);

private:
    void record(const std::string &text);

    std::ofstream file_;
    int connections_ = 0;
};

} // namespace bench
