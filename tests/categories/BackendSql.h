#pragma once

// Runs T-SQL beside the tool's own connections, on a tdslite backend in-process or over ODBC on
// any server: loads the fixture scripts and lets a test read tables with its own queries. Values
// come back as text so rows compare whole, NULL as "NULL". In-process, binary reads as 0x… and
// datetime as its days and milliseconds; over ODBC each value reads as the driver converts it to
// text, so compare rows read by sessions of one kind.

#include <backend/Backend.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qkq::testing_categories {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// A session on one database; every batch that reports an error throws std::runtime_error
// carrying the server's message.
class SqlSession
{
public:
    SqlSession(tdslite::Backend &backend, const std::string &database);
    // Over ODBC, with the connection string the tool would build for the server and database.
    explicit SqlSession(const QString &odbcConnectionString);
    SqlSession(SqlSession &&) noexcept;
    SqlSession &operator=(SqlSession &&) noexcept;
    ~SqlSession();

    void execute(const std::string &batch);
    Rows query(const std::string &select);
    std::string scalar(const std::string &select);
    long long count(const std::string &table, const std::string &where = {});

private:
    class Link;
    class EngineLink;
    class OdbcLink;
    std::unique_ptr<Link> link_;
};

// Runs a script's batches in order, split at lines that hold only GO, on one master session.
void runScript(tdslite::Backend &backend, const std::string &script);
// The same on a session of the caller's.
void runScript(SqlSession &session, const std::string &script);

std::string displayValue(const tdslite::Value &value);

} // namespace qkq::testing_categories
