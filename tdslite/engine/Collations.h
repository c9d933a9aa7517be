#pragma once

// The collations tdslite answers to. Every database and the server use the collation the wire
// layer announces at login, Chinese_PRC_CI_AS, compared by the SQLite collation `tdsci`. A
// COLLATE clause may name that collation or a binary one, compared by `tdsbin`.
//
// `tdsci` orders by code page 936 and breaks ties by code point, so text that differs only in
// characters the code page lacks (stored in varchar as '?') compares unequal. The server's
// Chinese_PRC_CI_AS, an older collation, gives no weight to characters Unicode added after it
// (CJK extension A such as U+4DAE), so there N'王䶮' = N'王' can hold; tdslite does not model
// that. The binary collations (`_BIN2`) compare code points, on the server and here, which is
// why a check for lost characters compares under one of them.

#include <string>

namespace tdslite::engine {

inline constexpr const char *kDatabaseCollation = "Chinese_PRC_CI_AS";

// The SQLite collation for a COLLATE clause's name: `tdsci` for the database's collation and
// DATABASE_DEFAULT, `tdsbin` for Chinese_PRC_BIN2 and Latin1_General_BIN2. Throws Failure 448
// for a name that is no collation and 40517 for a server collation tdslite does not implement.
const char *sqliteCollation(const std::string &name);

// A column's COLLATE name as the catalogue keeps it: the collation's own spelling, empty for the
// database's collation and DATABASE_DEFAULT. Refuses names as sqliteCollation does.
std::string columnCollation(const std::string &name);

// " COLLATE x" for text compared under `explicitName` (empty: the database's collation).
std::string collateClause(const std::string &explicitName);

} // namespace tdslite::engine
