#include "BackendSql.h"

#include "db/Connection.h"
#include "db/Error.h"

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

class SqlSession::Link
{
public:
    virtual ~Link() = default;
    // Runs the batch and returns the rows of its result; throws std::runtime_error with the
    // server's message for any error.
    virtual Rows run(const std::string &batch) = 0;
};

class SqlSession::EngineLink : public SqlSession::Link
{
public:
    EngineLink(tdslite::Backend &backend, const std::string &database)
        : session_(backend.openSession(utf16(database)))
    { }

    Rows run(const std::string &batch) override
    {
        CollectingSink sink;
        session_->executeBatch(utf16(batch), sink);
        if (!sink.error.empty())
            throw std::runtime_error(sink.error + "\nin: " + batch.substr(0, 400));
        return sink.rows;
    }

private:
    std::unique_ptr<tdslite::Session> session_;
};

class SqlSession::OdbcLink : public SqlSession::Link
{
public:
    explicit OdbcLink(const QString &odbcConnectionString)
    {
        try {
            connection_.open(odbcConnectionString, 30);
            // Without the row counts of a batch's INSERTs and UPDATEs, its first result set is
            // that of its SELECT.
            connection_.execute(QStringLiteral("SET NOCOUNT ON"));
        } catch (const db::Error &error) {
            throw std::runtime_error("the test's own session could not log in: "
                                     + std::string(error.what()));
        }
    }

    // Rows of the batch's first result set.
    Rows run(const std::string &batch) override
    {
        try {
            Rows rows;
            for (const QStringList &values : connection_.queryRows(QString::fromStdString(batch))) {
                Row row;
                for (const QString &value : values)
                    row.push_back(value.isNull() ? "NULL" : value.toStdString());
                rows.push_back(std::move(row));
            }
            return rows;
        } catch (const db::Error &error) {
            throw std::runtime_error(std::to_string(error.nativeError()) + ": "
                                     + error.message().toStdString()
                                     + "\nin: " + batch.substr(0, 400));
        }
    }

private:
    db::Connection connection_;
};

SqlSession::SqlSession(tdslite::Backend &backend, const std::string &database)
    : link_(std::make_unique<EngineLink>(backend, database))
{ }

SqlSession::SqlSession(const QString &odbcConnectionString)
    : link_(std::make_unique<OdbcLink>(odbcConnectionString))
{ }

SqlSession::SqlSession(SqlSession &&) noexcept = default;
SqlSession &SqlSession::operator=(SqlSession &&) noexcept = default;
SqlSession::~SqlSession() = default;

void SqlSession::execute(const std::string &batch)
{
    link_->run(batch);
}

Rows SqlSession::query(const std::string &select)
{
    return link_->run(select);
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
    runScript(session, script);
}

void runScript(SqlSession &session, const std::string &script)
{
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
