#include "EngineClient.h"

#include <server/Utf8.h>

namespace bench {
namespace {

class CollectingSink : public tdslite::ResultSink
{
public:
    void message(const tdslite::ServerMessage &message) override
    {
        if (message.severity > 10 && !error)
            error = message;
    }
    void beginResult(const std::vector<tdslite::ColumnInfo> &) override { }
    void row(const std::vector<tdslite::Value> &values) override
    {
        if (!firstValue && !values.empty())
            firstValue = values.front();
    }
    void statementDone(std::optional<std::uint64_t> count, bool) override
    {
        if (count)
            rowCount = count;
    }
    void databaseChanged(const std::u16string &, const std::u16string &) override { }
    void transactionChanged(tdslite::TransactionEvent, std::uint64_t) override { }
    bool cancelRequested() override { return false; }

    std::optional<tdslite::ServerMessage> error;
    std::optional<std::uint64_t> rowCount;
    std::optional<tdslite::Value> firstValue;
};

void throwIfFailed(const CollectingSink &sink, const std::u16string &batch)
{
    if (!sink.error)
        return;
    throw BatchFailed("Msg " + std::to_string(sink.error->number) + ": "
                      + tdslite::server::utf16ToUtf8(sink.error->text)
                      + "\nin batch: " + tdslite::server::utf16ToUtf8(batch.substr(0, 200)));
}

} // namespace

EngineClient::EngineClient(tdslite::Backend &backend, const std::u16string &database)
    : session_(backend.openSession(database))
{ }

std::optional<std::uint64_t> EngineClient::run(const std::u16string &batch)
{
    CollectingSink sink;
    session_->executeBatch(batch, sink);
    throwIfFailed(sink, batch);
    return sink.rowCount;
}

std::int64_t EngineClient::scalar(const std::u16string &query)
{
    CollectingSink sink;
    session_->executeBatch(query, sink);
    throwIfFailed(sink, query);
    const auto *value = sink.firstValue ? std::get_if<std::int64_t>(&*sink.firstValue) : nullptr;
    if (!value)
        throw BatchFailed("no integer result from: " + tdslite::server::utf16ToUtf8(query));
    return *value;
}

} // namespace bench
