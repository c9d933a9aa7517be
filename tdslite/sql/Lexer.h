#pragma once

#include "Token.h"

#include <string_view>
#include <vector>

namespace tdslite::sql {

// Splits a UTF-8 batch into tokens, dropping white space and both comment styles.
// Throws SyntaxError for an unterminated string, identifier or comment.
std::vector<Token> tokenize(std::string_view batch);
// A multi-part name written as text ('dbo.t', N'[a b].c'), as OBJECT_ID and DBCC read it; empty
// when the text is not a name. An omitted part ('db..t') is an empty string.
std::vector<std::string> splitObjectName(const std::string &text);

// ASCII case-insensitive equality, the rule for keywords and (with the collation) names.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace tdslite::sql
