#pragma once

// Conversions that cannot fail and whose result depends on nothing but the value converted and
// its type: CONVERT or CAST to binary or varbinary, DATALENGTH, and ISNULL with a constant in
// place of NULL. When both sides of `=` apply the same such chain to two values of one type,
// values stored alike give equal results, so the engine may settle those rows by comparing the
// stored values and convert only the rest; no error can be skipped, as none can arise.

#include "sql/Ast.h"

namespace tdslite::engine {

struct ConvertedPair
{
    const sql::Expr *left = nullptr;
    const sql::Expr *right = nullptr;
};

// The two converted values of `left = right` when both sides are the same non-empty chain;
// both null otherwise.
ConvertedPair sameConversionChain(const sql::Expr &left, const sql::Expr &right);

} // namespace tdslite::engine
