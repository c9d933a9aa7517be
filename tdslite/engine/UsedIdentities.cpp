#include "UsedIdentities.h"

#include "Catalogue.h"

namespace tdslite::engine {

void UsedIdentities::used(const std::string &schema, std::int64_t objectId, std::int64_t increment,
                          std::int64_t value)
{
    auto [entry, added] = tables_.try_emplace({schema, objectId}, Furthest {increment, value});
    Furthest &furthest = entry->second;
    bool further = increment > 0 ? value > furthest.value : value < furthest.value;
    if (!added && further)
        furthest.value = value;
}

void UsedIdentities::reset(const std::string &schema, std::int64_t objectId)
{
    tables_.erase({schema, objectId});
}

void UsedIdentities::restore(Connection &connection) const
{
    for (const auto &[table, furthest] : tables_)
        catalogue::advanceIdentityCurrent(connection, table.first, table.second, furthest.increment,
                                          furthest.value);
}

void UsedIdentities::forget()
{
    tables_.clear();
}

} // namespace tdslite::engine
