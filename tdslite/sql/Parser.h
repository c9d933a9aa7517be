#pragma once

#include "Ast.h"

#include <string_view>
#include <vector>

namespace tdslite::sql {

// Error number for constructs the grammar knows but tdslite does not run.
inline constexpr int kNotSupportedError = 40517;

// Parses a whole UTF-8 batch. Throws SyntaxError (102, 156, 105, ...) with the line of the
// offending token, or kNotSupportedError naming an unsupported construct.
std::vector<StatementPtr> parseBatch(std::string_view batch);

} // namespace tdslite::sql
