/*
 * Walks both sides of `=` inward, one link at a time, through a non-TRY cast to binary or
 * varbinary, a non-DISTINCT DATALENGTH, or ISNULL whose replacement is a constant, and hands back
 * the innermost operands. linkArgument recognises one link and yields its operand, sameLink checks
 * that two links match, and sameConversionChain steps both sides together until either stops.
 */
#include "ConversionChain.h"

#include "sql/Lexer.h"

namespace tdslite::engine {
namespace {

bool isConstant(const sql::Expr &e)
{
    switch (e.kind) {
    case sql::ExprKind::Null:
    case sql::ExprKind::Integer:
    case sql::ExprKind::Decimal:
    case sql::ExprKind::Float:
    case sql::ExprKind::String:
    case sql::ExprKind::Binary:
        return true;
    case sql::ExprKind::Unary:
        // A negated constant such as -5 counts as constant; no other unary operator does.
        return e.text == "-" && e.args.size() == 1 && isConstant(*e.args[0]);
    default:
        return false;
    }
}

bool sameConstant(const sql::Expr &a, const sql::Expr &b)
{
    // Kind, text, the unicode flag and every argument must match, checked recursively through the
    // arguments.
    if (a.kind != b.kind || a.text != b.text || a.unicode != b.unicode
        || a.args.size() != b.args.size())
        return false;
    for (std::size_t i = 0; i < a.args.size(); ++i)
        if (!sameConstant(*a.args[i], *b.args[i]))
            return false;
    return true;
}

bool isBinaryTypeName(const std::string &name)
{
    return sql::equalsIgnoreCase(name, "binary") || sql::equalsIgnoreCase(name, "varbinary");
}

// One link of a chain: the expression it applies to, or null when `e` is no such link.
const sql::Expr *linkArgument(const sql::Expr &e)
{
    if (e.kind == sql::ExprKind::Cast && !e.tryConversion && e.args.size() == 1
        && isBinaryTypeName(e.type.name))
        return e.args[0].get();
    if (e.kind == sql::ExprKind::Function && !e.distinct && e.text == "datalength"
        && e.args.size() == 1)
        return e.args[0].get();
    if (e.kind == sql::ExprKind::Function && !e.distinct && e.text == "isnull" && e.args.size() == 2
        && isConstant(*e.args[1]))
        return e.args[0].get();
    return nullptr;
}

bool sameLink(const sql::Expr &a, const sql::Expr &b)
{
    if (a.kind != b.kind || a.text != b.text)
        return false;
    // Casts match on the type name, ignoring case, and the length; isnull links also need equal
    // constants, while datalength links need only the same function name.
    if (a.kind == sql::ExprKind::Cast)
        return sql::equalsIgnoreCase(a.type.name, b.type.name) && a.type.length == b.type.length;
    return a.text != "isnull" || sameConstant(*a.args[1], *b.args[1]);
}

} // namespace

ConvertedPair sameConversionChain(const sql::Expr &left, const sql::Expr &right)
{
    const sql::Expr *a = &left;
    const sql::Expr *b = &right;
    bool linked = false;
    for (;;) {
        const sql::Expr *nextA = linkArgument(*a);
        const sql::Expr *nextB = linkArgument(*b);
        // Example: DATALENGTH(x) = DATALENGTH(CAST(y AS binary)) steps once to x and the cast,
        // then stops because x has no link; the cast still has one, so the check below returns an
        // empty pair.
        if (!nextA || !nextB)
            break;
        if (!sameLink(*a, *b))
            return {};
        a = nextA;
        b = nextB;
        linked = true;
    }
    // At least one link is required, and both sides must run out of links at the same depth.
    if (!linked || linkArgument(*a) || linkArgument(*b))
        return {};
    return {a, b};
}

} // namespace tdslite::engine
