#include "CompatibilityLevel.h"

#include "Failure.h"

#include <algorithm>

namespace tdslite::engine::compatibility {

namespace {

constexpr const char *kTable = "__tds_compatibility";

bool hasTable(Connection &connection, const std::string &schema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + quoteIdentifier(schema)
                       + ".sqlite_master WHERE type = 'table' AND name = ?");
    find.bind(1, std::string(kTable));
    return find.step();
}

} // namespace

std::optional<int> recorded(Connection &connection, const std::string &schema)
{
    if (!hasTable(connection, schema))
        return std::nullopt;
    Statement read(connection,
                   "SELECT level FROM " + quoteIdentifier(schema) + "." + kTable + " LIMIT 1");
    if (!read.step())
        return std::nullopt;
    return static_cast<int>(read.integer(0));
}

std::optional<int> recordedInFile(const std::filesystem::path &file)
{
    Connection connection(file.string());
    sqlite3_busy_timeout(connection.handle(), 30'000);
    return recorded(connection, "main");
}

void record(Connection &connection, const std::string &schema, int level)
{
    const std::string table = quoteIdentifier(schema) + "." + kTable;
    connection.execute("CREATE TABLE IF NOT EXISTS " + table
                       + "(level INTEGER NOT NULL); DELETE FROM " + table + "; INSERT INTO " + table
                       + " VALUES (" + std::to_string(level) + ")");
}

int effective(std::optional<int> recorded, const ServerVersion &version)
{
    if (!recorded)
        return version.defaultCompatibilityLevel();
    const std::vector<int> levels = version.compatibilityLevels();
    return std::clamp(*recorded, levels.front(), levels.back());
}

void requireValid(int level, const ServerVersion &version)
{
    const std::vector<int> levels = version.compatibilityLevels();
    if (std::find(levels.begin(), levels.end(), level) != levels.end())
        return;
    std::string list;
    for (std::size_t i = 0; i < levels.size(); ++i)
        list += (i == 0 ? "" : i + 1 == levels.size() ? ", or " : ", ") + std::to_string(levels[i]);
    throw Failure(15048, "Valid values of the database compatibility level are " + list + ".");
}

} // namespace tdslite::engine::compatibility
