#pragma once

// Runs T-SQL on a tdslite backend in-process, beside the tool's own connections: loads the fixture
// scripts and lets a test read tables with its own queries. Values come back as text so rows
// compare whole: NULL as "NULL", binary as 0x…, datetime as its days and milliseconds.

#include <backend/Backend.h>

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

    void execute(const std::string &batch);
    Rows query(const std::string &select);
    std::string scalar(const std::string &select);
    long long count(const std::string &table, const std::string &where = {});

private:
    std::unique_ptr<tdslite::Session> session_;
};

// Runs a script's batches in order, split at lines that hold only GO, on one master session.
void runScript(tdslite::Backend &backend, const std::string &script);

std::string displayValue(const tdslite::Value &value);

} // namespace qkq::testing_categories
