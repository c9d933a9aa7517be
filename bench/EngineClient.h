#pragma once

// One session on a backend, used the way the tool's target connection uses it: one statement
// per batch, and any error above severity 10 thrown with the server's own text.

#include <backend/Backend.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace bench {

class BatchFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EngineClient
{
public:
    EngineClient(tdslite::Backend &backend, const std::u16string &database);

    // The row count of the batch's last statement that reported one.
    std::optional<std::uint64_t> run(const std::u16string &batch);
    // The first column of the first row of a query returning an integer.
    std::int64_t scalar(const std::u16string &query);

private:
    std::unique_ptr<tdslite::Session> session_;
};

} // namespace bench
