#include "Collations.h"

#include "Failure.h"
#include "TextCodec.h"

#include <iterator>

namespace tdslite::engine {

const char *sqliteCollation(const std::string &name)
{
    auto is = [&](const char *known) { return compareCaseInsensitive(name, known) == 0; };
    if (is(kDatabaseCollation) || is("database_default"))
        return "tdsci";
    if (is("Chinese_PRC_BIN2") || is("Latin1_General_BIN2"))
        return "tdsbin";
    // Names of the server's collation families: real collations this server does not compare by.
    static const char *const families[] = {"Chinese_", "Latin1_General_", "SQL_"};
    for (const char *family : families) {
        std::string prefix(family);
        if (name.size() > prefix.size()
            && compareCaseInsensitive(name.substr(0, prefix.size()), prefix) == 0)
            throw errors::notSupported("COLLATE " + name);
    }
    throw Failure(448, "Invalid collation '" + name + "'.", FailureScope::Compile);
}

std::string columnCollation(const std::string &name)
{
    if (std::string(sqliteCollation(name)) == "tdsci")
        return "";
    for (const char *binary : {"Chinese_PRC_BIN2", "Latin1_General_BIN2"})
        if (compareCaseInsensitive(name, binary) == 0)
            return binary;
    return name;
}

std::string collateClause(const std::string &explicitName)
{
    return std::string(" COLLATE ")
        + (explicitName.empty() ? "tdsci" : sqliteCollation(explicitName));
}

} // namespace tdslite::engine
