#pragma once

// Pieces the translator's files share: how a type is spelled for the registered functions, and
// the constants and names they write.

#include "Translator.h"

#include <string>

namespace tdslite::engine {

// The type as the argument the registered functions (tds_cast, tds_store) decode.
std::string typeSpec(const SqlType &type);
Typed constantOf(std::string sql, SqlType type, bool nullable = false);
Typed nullOf(SqlType type);
// The expression as the server names it in a message: the multi-part name, or its first token.
std::string exprDisplay(const sql::Expr &expr);
// 195: a name that is no built-in function, here or on the version and level presented.
Failure unknownFunction(const std::string &spelling);

} // namespace tdslite::engine
