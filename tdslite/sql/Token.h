#pragma once

// Tokens of a T-SQL batch. Text is UTF-8; lines count from 1 within the batch.

#include <string>

namespace tdslite::sql {

enum class TokenKind {
    Word, // unquoted identifier or keyword
    QuotedIdentifier, // [name] or "name", brackets and quotes removed
    Integer,
    Decimal, // digits with a point
    Float, // digits with an exponent
    String, // '...'
    NString, // N'...'
    Binary, // 0x...
    Variable, // @name
    SystemVariable, // @@name
    Symbol, // operators and punctuation
    End,
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text; // value for strings and identifiers, spelling otherwise
    std::string spelling; // as written, for error messages
    int line = 1;
};

} // namespace tdslite::sql
