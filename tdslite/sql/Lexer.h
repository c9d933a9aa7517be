#pragma once

#include "Token.h"

#include <string_view>
#include <vector>

namespace tdslite::sql {

// Splits a UTF-8 batch into tokens, dropping white space and both comment styles.
// Throws SyntaxError for an unterminated string, identifier or comment.
std::vector<Token> tokenize(std::string_view batch);

// ASCII case-insensitive equality, the rule for keywords and (with the collation) names.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace tdslite::sql
