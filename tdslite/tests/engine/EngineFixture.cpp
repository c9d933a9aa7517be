#include "EngineFixture.h"

#include "engine/Conversion.h"
#include "engine/TextCodec.h"

#include <cstdio>
#include <cstdlib>

namespace tdslite::testing {

void RecordingSink::message(const ServerMessage &message)
{
    RecordedError e {message.number, message.severity, message.line, utf8(message.text)};
    (message.severity > 10 ? errors : notices).push_back(e);
}

void RecordingSink::beginResult(const std::vector<ColumnInfo> &columns)
{
    results.push_back(RecordedResult {columns, {}});
}

void RecordingSink::row(const std::vector<Value> &values)
{
    std::vector<std::string> row;
    for (const Value &v : values)
        row.push_back(text(v));
    results.back().rows.push_back(std::move(row));
}

void RecordingSink::statementDone(std::optional<std::uint64_t> rowCount, bool isFailed)
{
    rowCounts.push_back(rowCount);
    failed.push_back(isFailed);
    ends.push_back("done " + (rowCount ? std::to_string(*rowCount) : std::string("-")));
}

void RecordingSink::innerStatementDone(std::optional<std::uint64_t> rowCount)
{
    ends.push_back("in trigger " + (rowCount ? std::to_string(*rowCount) : std::string("-")));
}

void RecordingSink::databaseChanged(const std::u16string &from, const std::u16string &to)
{
    databaseChanges.push_back(utf8(from) + "->" + utf8(to));
}

void RecordingSink::transactionChanged(TransactionEvent event, std::uint64_t)
{
    transactions.push_back(event);
}

bool RecordingSink::cancelRequested()
{
    ++polls;
    return cancelAfterPolls >= 0 && polls > cancelAfterPolls;
}

std::string utf8(const std::u16string &text)
{
    return engine::toUtf8(text);
}

std::u16string utf16(const std::string &text)
{
    return engine::toUtf16(text);
}

std::string text(const Value &value)
{
    struct Visitor
    {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const
        {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.15g", v);
            return buffer;
        }
        std::string operator()(const DecimalText &v) const { return v.text; }
        std::string operator()(const std::u16string &v) const { return utf8(v); }
        std::string operator()(const std::vector<std::uint8_t> &v) const
        {
            static const char digits[] = "0123456789ABCDEF";
            std::string out = "0x";
            for (std::uint8_t b : v) {
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            return out;
        }
        std::string operator()(const DateTimeValue &v) const
        {
            return engine::dateTimeText(v.days, v.milliseconds);
        }
    };
    return std::visit(Visitor {}, value);
}

EngineTest::EngineTest()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "tdslite-engine-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("cannot create a temporary directory");
    directory_ = made;
    engine_ = std::make_unique<engine::Engine>(directory_);
}

EngineTest::~EngineTest()
{
    session_.reset();
    engine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void EngineTest::restartAs(const std::string &version)
{
    const std::optional<ServerVersion> presented = parseServerVersion(version);
    if (!presented)
        throw std::invalid_argument("not a version tdslite presents: " + version);
    session_.reset();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>(directory_, std::filesystem::path(), *presented);
}

std::unique_ptr<Session> EngineTest::open(const std::string &database)
{
    return engine_->openSession(utf16(database));
}

RecordingSink EngineTest::run(const std::string &batch)
{
    if (!session_)
        session_ = open();
    return run(*session_, batch);
}

RecordingSink EngineTest::run(Session &session, const std::string &batch)
{
    RecordingSink sink;
    session.executeBatch(utf16(batch), sink);
    return sink;
}

RecordingSink EngineTest::ok(const std::string &batch)
{
    if (!session_)
        session_ = open();
    return ok(*session_, batch);
}

RecordingSink EngineTest::ok(Session &session, const std::string &batch)
{
    RecordingSink sink = run(session, batch);
    for (const RecordedError &e : sink.errors)
        ADD_FAILURE() << "batch failed with " << e.number << " (line " << e.line << "): " << e.text
                      << "\n"
                      << batch;
    return sink;
}

std::vector<std::string> EngineTest::rows(const std::string &query)
{
    if (!session_)
        session_ = open();
    return rows(*session_, query);
}

std::string EngineTest::value(Session &session, const std::string &query)
{
    const std::vector<std::string> all = rows(session, query);
    EXPECT_EQ(all.size(), 1u) << query;
    return all.empty() ? std::string() : all.front();
}

std::unique_ptr<Session> EngineTest::client(const std::string &database,
                                            const std::u16string &app, const std::u16string &host)
{
    return engine_->openSession(utf16(database), {u"sa", host, app});
}

std::vector<std::string> EngineTest::rows(Session &session, const std::string &query)
{
    RecordingSink sink = ok(session, query);
    std::vector<std::string> out;
    if (sink.results.empty()) {
        ADD_FAILURE() << "no result set from: " << query;
        return out;
    }
    for (const auto &row : sink.results.back().rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? "|" : "") + row[i];
        out.push_back(line);
    }
    return out;
}

RecordedError EngineTest::error(const std::string &batch)
{
    RecordingSink sink = run(batch);
    if (sink.errors.size() != 1) {
        ADD_FAILURE() << "expected one error, got " << sink.errors.size() << " from:\n" << batch;
        for (const RecordedError &e : sink.errors)
            ADD_FAILURE() << e.number << ": " << e.text;
        return {};
    }
    return sink.errors.front();
}

} // namespace tdslite::testing
