#pragma once

// Identity values a transaction has used, kept apart from the catalogue so that a rollback does
// not give them back: the server never reuses an identity value, whether the statement or
// transaction that drew it commits or not. Each rollback (of the user's transaction, of a failed
// statement, of a trigger's ROLLBACK) is followed by restore(), which moves every table's
// current identity value on again to the furthest value used since the transaction began.

#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tdslite::engine {

class UsedIdentities
{
public:
    // `value` is the table's current identity value after a statement drew or stored it.
    void used(const std::string &schema, std::int64_t objectId, std::int64_t increment,
              std::int64_t value);
    // A reseed or TRUNCATE TABLE sets the table's value afresh: what was used before no longer
    // counts, and rolling the reset back restores the catalogue's earlier value with it.
    void reset(const std::string &schema, std::int64_t objectId);
    // Writes the values back where the catalogue holds one behind them; call after a rollback.
    void restore(Connection &connection) const;
    // Called when the transaction ends: its values are in the catalogue or restored there.
    void forget();

private:
    struct Furthest
    {
        std::int64_t increment = 1;
        std::int64_t value = 0;
    };
    std::map<std::pair<std::string, std::int64_t>, Furthest> tables_;
};

} // namespace tdslite::engine
