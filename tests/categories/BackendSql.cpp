#include "BackendSql.h"

#include <QString>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace qkq::testing_categories {
namespace {

std::u16string utf16(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdU16String();
}

std::string utf8(const std::u16string &text)
{
    return QString::fromStdU16String(text).toStdString();
}

class CollectingSink : public tdslite::ResultSink
{
public:
    void message(const tdslite::ServerMessage &message) override
    {
        if (message.severity > 10 && error.empty())
            error = std::to_string(message.number) + ": " + utf8(message.text);
    }
    void beginResult(const std::vector<tdslite::ColumnInfo> &) override { rows.clear(); }
    void row(const std::vector<tdslite::Value> &values) override
    {
        Row row;
        for (const tdslite::Value &value : values)
            row.push_back(displayValue(value));
        rows.push_back(std::move(row));
    }
    void statementDone(std::optional<std::uint64_t>, bool failed) override
    {
        if (failed && error.empty())
            error = "statement failed without a message";
    }
    void databaseChanged(const std::u16string &, const std::u16string &) override { }
    void transactionChanged(tdslite::TransactionEvent, std::uint64_t) override { }
    bool cancelRequested() override { return false; }

    Rows rows;
    std::string error;
};

} // namespace

std::string displayValue(const tdslite::Value &value)
{
    struct Visitor
    {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const
        {
            std::ostringstream out;
            out << v;
            return out.str();
        }
        std::string operator()(const tdslite::DecimalText &v) const { return v.text; }
        std::string operator()(const std::u16string &v) const { return utf8(v); }
        std::string operator()(const std::vector<std::uint8_t> &v) const
        {
            std::string hex = "0x";
            for (std::uint8_t byte : v) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02X", byte);
                hex += digits;
            }
            return hex;
        }
        std::string operator()(const tdslite::DateTimeValue &v) const
        {
            return std::to_string(v.days) + "d" + std::to_string(v.milliseconds) + "ms";
        }
    };
    return std::visit(Visitor {}, value);
}

SqlSession::SqlSession(tdslite::Backend &backend, const std::string &database)
    : session_(backend.openSession(utf16(database)))
{ }

void SqlSession::execute(const std::string &batch)
{
    CollectingSink sink;
    session_->executeBatch(utf16(batch), sink);
    if (!sink.error.empty())
        throw std::runtime_error(sink.error + "\nin: " + batch.substr(0, 400));
}

Rows SqlSession::query(const std::string &select)
{
    CollectingSink sink;
    session_->executeBatch(utf16(select), sink);
    if (!sink.error.empty())
        throw std::runtime_error(sink.error + "\nin: " + select);
    return sink.rows;
}

std::string SqlSession::scalar(const std::string &select)
{
    const Rows rows = query(select);
    if (rows.size() != 1 || rows.front().size() != 1)
        throw std::runtime_error("not one value: " + select);
    return rows.front().front();
}

long long SqlSession::count(const std::string &table, const std::string &where)
{
    return std::stoll(
        scalar("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
}

void runScript(tdslite::Backend &backend, const std::string &script)
{
    SqlSession session(backend, "");
    std::istringstream lines(script);
    std::string batch;
    for (std::string line; std::getline(lines, line);) {
        if (line == "GO" || line == "GO\r") {
            session.execute(batch);
            batch.clear();
        } else {
            batch += line + "\n";
        }
    }
    if (batch.find_first_not_of(" \t\r\n") != std::string::npos)
        session.execute(batch);
}

} // namespace qkq::testing_categories
