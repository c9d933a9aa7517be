#pragma once

// The bare copies: what a migration cannot do without, sent by bare_odbc_client. Its statement
// file holds records separated by NUL, each starting with S (the source connection) or T (the
// target connection); it connects with the ODBC strings given here.

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// Every copy of all six categories as the tool plans them where the source probe finds nothing
// (neither bench schema's source has Park_InData.HasSend): each copy's statements (identity insert
// switched on and off, the delete, the INSERT…SELECT) in the plan's order, all in one transaction
// on the target. No catalogue, probe, count or schema batch.
void writeBareCopies(const std::filesystem::path &path, const std::string &sourceDatabase,
                     const std::string &targetDatabase);

// The ODBC connection string for `database` on the tdslite server at 127.0.0.1 and `port`, with
// the benchmark's login.
std::string odbcString(std::uint16_t port, const std::string &database);

} // namespace bench
