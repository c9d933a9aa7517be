#pragma once

// The copies alone, as a bare client sends them: what a migration cannot do without, for the
// benchmarks that set the tool beside it.

#include <cstdint>
#include <filesystem>

namespace bench {

// bare_odbc_client's script for every category of the plan against the demo databases on the
// tdslite server at `port`: on one target connection, the plan's schema batches each in a
// transaction of its own, then every copy's statements (identity insert on and off, the delete,
// the INSERT…SELECT) in one transaction, as the tool's run sends them. No catalogue, probe,
// count or comparison. The plan is the one the tool makes where the source probe finds nothing
// (no bench schema's source has Park_InData.HasSend).
void writeCopiesScript(const std::filesystem::path &path, std::uint16_t port);

} // namespace bench
