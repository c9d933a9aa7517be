#pragma once

// Transaction manager requests: how a client in "autocommit off" mode begins, commits and rolls
// back without sending T-SQL. Only the local-transaction requests are understood; distributed
// ones (DTC enlistment) come back as Unsupported.

#include <cstdint>
#include <span>

namespace tdslite::wire {

struct TransactionRequest
{
    enum class Kind { Begin, Commit, Rollback, Unsupported };
    Kind kind = Kind::Unsupported;
    std::uint16_t requestType = 0;
    // Commit or rollback that immediately begins the next transaction.
    bool beginNext = false;
};

// The payload starts with ALL_HEADERS.
TransactionRequest parseTransactionRequest(std::span<const std::uint8_t> payload);

} // namespace tdslite::wire
