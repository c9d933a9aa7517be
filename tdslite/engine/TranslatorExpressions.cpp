// Expressions: literals, column references, variables, operators, comparisons, IN, BETWEEN,
// LIKE, CASE and CAST/CONVERT. Each becomes SQLite SQL with the server type it has.

#include "Translator.h"

#include "Collations.h"
#include "Conversion.h"
#include "ConversionChain.h"
#include "TextCodec.h"
#include "TranslatorSupport.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

// Pairs in one family are left alone by unify, so no conversion is written between them. For
// example, int and decimal are both numeric, while datetime belongs only with datetime.
bool sameFamily(TypeId a, TypeId b)
{
    return (isText(a) && isText(b)) || (isNumeric(a) && isNumeric(b))
        || (isBinary(a) && isBinary(b)) || (a == TypeId::DateTime && b == TypeId::DateTime);
}

SqlType literalTextType(const std::string &value, bool unicode)
{
    // N-literals count UTF-16 code units; other literals count gbkLength. Anything over 4000 or
    // 8000 becomes max, and an empty literal still gets length 1: 'abc' gives varchar(3), and N''
    // gives nvarchar(1).
    auto length = static_cast<std::int32_t>(unicode ? toUtf16(value).size() : gbkLength(value));
    if (length > (unicode ? 4000 : 8000))
        length = kMaxLength;
    return makeType(unicode ? TypeId::NVarChar : TypeId::VarChar, std::max(length, 1));
}

// The collation a comparison uses: a COLLATE clause's over the database's; two different
// clauses conflict, as on the server.
std::string explicitCollation(const Typed &left, const Typed &right, const std::string &op)
{
    // The check compares the names case-insensitively, so differing case is no conflict. An
    // operator missing from the table is shown by its symbol.
    if (!left.collation.empty() && !right.collation.empty()
        && compareCaseInsensitive(left.collation, right.collation) != 0) {
        static const std::pair<const char *, const char *> names[]
            = {{"=", "equal to"},
               {"<>", "not equal to"},
               {"<", "less than"},
               {">", "greater than"},
               {"<=", "less than or equal to"},
               {">=", "greater than or equal to"}};
        std::string operation = op;
        for (const auto &[symbol, name] : names)
            if (op == symbol)
                operation = name;
        throw Failure(468,
                      "Cannot resolve the collation conflict between \"" + left.collation
                          + "\" and \"" + right.collation + "\" in the " + operation
                          + " operation.",
                      FailureScope::Compile);
    }
    // The left side's clause comes first, then the right side's. The result is empty when neither
    // side has one.
    return left.collation.empty() ? right.collation : left.collation;
}

} // namespace

Typed Translator::value(const sql::Expr &expr)
{
    // A comparison or other predicate where a value belongs is refused with 102, showing the
    // expression as exprDisplay writes it.
    Typed t = expression(expr);
    if (t.predicate)
        throw Failure(102, "Incorrect syntax near '" + exprDisplay(expr) + "'.",
                      FailureScope::Compile);
    return t;
}

Typed Translator::condition(const sql::Expr &expr)
{
    Typed t = expression(expr);
    // The opposite check: a plain value used as a condition is refused with 4145.
    if (!t.predicate)
        throw Failure(4145,
                      "An expression of non-boolean type specified in a context where a condition "
                      "is expected, near '"
                          + exprDisplay(expr) + "'.",
                      FailureScope::Compile);
    return t;
}

Typed Translator::constantExpression(const sql::Expr &expr)
{
    // Translates the expression under a fresh empty innermost scope, which is removed again after
    // a successful translation.
    scopes_.emplace_back();
    Typed t = value(expr);
    scopes_.pop_back();
    return t;
}

Typed Translator::expression(const sql::Expr &expr)
{
    switch (expr.kind) {
    case sql::ExprKind::Null:
    case sql::ExprKind::Integer:
    case sql::ExprKind::Decimal:
    case sql::ExprKind::Float:
    case sql::ExprKind::String:
    case sql::ExprKind::Binary:
        return literal(expr);
    case sql::ExprKind::Column:
        return column(expr);
    case sql::ExprKind::Star:
        throw Failure(102, "Incorrect syntax near '*'.", FailureScope::Compile);
    case sql::ExprKind::Variable:
        return variable(expr);
    case sql::ExprKind::Unary:
        return unary(expr);
    case sql::ExprKind::Binary_:
        return binary(expr);
    case sql::ExprKind::Compare:
        // `=` goes through equality, which may add the stored-value shortcut. The other comparison
        // operators are written directly by compare.
        if (expr.text == "=")
            return equality(expr);
        return compare(expr.text, value(*expr.args[0]), value(*expr.args[1]));
    case sql::ExprKind::IsNull: {
        Typed operand = value(*expr.args[0]);
        Typed t;
        // The aggregate flag is carried over so that an IS NULL over an aggregate is still seen as
        // one.
        t.sql = "(" + operand.sql + (expr.negated ? " IS NOT NULL)" : " IS NULL)");
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        t.aggregate = operand.aggregate;
        return t;
    }
    case sql::ExprKind::Like: {
        Typed subject = value(*expr.args[0]);
        Typed pattern = value(*expr.args[1]);
        // The subject, the pattern and any escape are all brought to nvarchar(max). castSql leaves
        // operands that are already nvarchar(max) untouched and converts the rest.
        SqlType text = makeType(TypeId::NVarChar, kMaxLength);
        std::string sql = "(" + castSql(subject, text) + (expr.negated ? " NOT LIKE " : " LIKE ")
            + castSql(pattern, text);
        if (expr.args.size() == 3)
            sql += " ESCAPE " + castSql(value(*expr.args[2]), text);
        Typed t;
        t.sql = sql + ")";
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        return t;
    }
    case sql::ExprKind::In:
        return in(expr);
    case sql::ExprKind::Collate: {
        Typed t = value(*expr.args[0]);
        if (!isText(t.type.column.id))
            throw Failure(447,
                          "Expression type " + typeName(t.type.column.id, t.type.numericSpelling)
                              + " is invalid for COLLATE clause.",
                          FailureScope::Compile);
        // Called only for its check; the collation it returns is not used here.
        sqliteCollation(expr.text); // refuses an unknown name
        t.collation = expr.text;
        return t;
    }
    case sql::ExprKind::Between: {
        Typed subject = value(*expr.args[0]);
        Typed low = value(*expr.args[1]);
        Typed high = value(*expr.args[2]);
        // BETWEEN becomes two comparisons, so the subject's SQL appears twice, and NOT wraps the
        // whole conjunction.
        Typed a = compare(">=", subject, low);
        Typed b = compare("<=", subject, high);
        Typed t;
        t.sql = std::string(expr.negated ? "(NOT " : "(") + "(" + a.sql + " AND " + b.sql + "))";
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        return t;
    }
    case sql::ExprKind::Exists: {
        Typed t;
        t.sql = "EXISTS (" + subquery(*expr.subquery) + ")";
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        return t;
    }
    case sql::ExprKind::Subquery: {
        std::vector<ResultColumn> columns;
        std::string sql = subquery(*expr.subquery, &columns);
        // A scalar subquery must return exactly one column. It is nullable, since a subquery that
        // finds no row gives NULL.
        if (columns.size() != 1)
            throw Failure(116,
                          "Only one expression can be specified in the select list when the "
                          "subquery is not introduced with EXISTS.",
                          FailureScope::Compile);
        Typed t;
        t.sql = "(" + sql + ")";
        t.type = columns[0].type;
        t.nullable = true;
        return t;
    }
    case sql::ExprKind::Function:
        return function(expr);
    case sql::ExprKind::Case:
        return caseExpression(expr);
    case sql::ExprKind::Cast:
        return cast(expr);
    case sql::ExprKind::RowNumber:
        return rowNumber(expr);
    }
    // Only an expression kind that none of the cases handles reaches this point.
    throw errors::notSupported("expression");
}

Typed Translator::literal(const sql::Expr &expr)
{
    switch (expr.kind) {
    case sql::ExprKind::Null:
        // An untyped NULL literal is typed int.
        return nullOf(makeType(TypeId::Int));
    case sql::ExprKind::Integer: {
        const std::string &digits = expr.text;
        std::string unsignedDigits = digits[0] == '-' ? digits.substr(1) : digits;
        // Fewer than 10 digits is int. Ten digits is int within range, and a minus sign allows one
        // more, so -2147483648 is int but 2147483648 is decimal(10,0).
        if (unsignedDigits.size() < 10
            || (unsignedDigits.size() == 10
                && std::stoll(unsignedDigits) <= 2147483647LL + (digits[0] == '-')))
            return constantOf(digits, makeType(TypeId::Int));
        // Up to 18 digits gives decimal(n,0) with n digits. Longer literals give decimal(38,0),
        // and ".0" is appended so that SQLite reads them as REAL rather than as an integer.
        if (unsignedDigits.size() <= 18)
            return constantOf(
                digits,
                makeType(TypeId::Decimal, 0, static_cast<std::uint8_t>(unsignedDigits.size()), 0));
        return constantOf(digits + ".0", makeType(TypeId::Decimal, 0, 38, 0));
    }
    case sql::ExprKind::Decimal: {
        // Precision counts the digits without sign or point, and scale counts the digits after the
        // point. "-12.345" gives digits "12.345", point 2, scale 3, precision 5, so decimal(5,3).
        // ".5" gives decimal(1,1) written as "0.5", and "5." gives decimal(1,0) written as "5.0".
        std::string digits = expr.text[0] == '-' ? expr.text.substr(1) : expr.text;
        std::size_t point = digits.find('.');
        int scale = static_cast<int>(digits.size() - point - 1);
        int precision = static_cast<int>(digits.size() - 1);
        std::string sql = expr.text;
        if (sql.back() == '.')
            sql += "0";
        if (sql.find('.') == 0 || sql.rfind("-.", 0) == 0)
            sql.insert(sql.find('.'), "0");
        return constantOf(
            sql,
            makeType(TypeId::Decimal, 0,
                     static_cast<std::uint8_t>(std::clamp(std::max(precision, scale), 1, 38)),
                     static_cast<std::uint8_t>(scale)));
    }
    case sql::ExprKind::Float:
        return constantOf(expr.text, makeType(TypeId::Float));
    case sql::ExprKind::String:
        // The text is quoted as an SQLite literal, and its type comes from literalTextType.
        return constantOf(quoteLiteral(expr.text), literalTextType(expr.text, expr.unicode));
    case sql::ExprKind::Binary: {
        // An odd number of hex digits gets a leading 0: 0xABC becomes X'0ABC', varbinary(2). Empty
        // bytes still type as varbinary(1).
        std::string hex = expr.text.size() % 2 ? "0" + expr.text : expr.text;
        return constantOf(
            "X'" + hex + "'",
            makeType(TypeId::VarBinary,
                     std::max<std::int32_t>(1, static_cast<std::int32_t>(hex.size() / 2))));
    }
    default:
        break;
    }
    throw errors::notSupported("literal");
}

Typed Translator::column(const sql::Expr &expr)
{
    const std::vector<std::string> &parts = expr.parts;
    std::string display;
    for (const std::string &p : parts)
        display += (display.empty() ? "" : ".") + p;
    std::string columnName = parts.back();
    // An unqualified CURRENT_TIMESTAMP arrives as a column reference and becomes a tds_getdate()
    // datetime constant.
    if (parts.size() == 1 && (foldCase(columnName) == "current_timestamp"))
        return constantOf("tds_getdate()", makeType(TypeId::DateTime));
    // Scopes are searched innermost first, so a name in an inner scope hides the same name
    // outside. Two bindings of one scope that both have the column raise 209.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
        const Binding *found = nullptr;
        int index = -1;
        bool qualifierMatched = false;
        for (const Binding &b : *scope) {
            // With a qualifier, a binding is considered only when its exposed name matches. In a
            // three-part name the schema part must be empty, dbo, sys or information_schema,
            // otherwise the binding is skipped.
            if (parts.size() >= 2) {
                std::string qualifier = parts[parts.size() - 2];
                if (foldCase(qualifier) != foldCase(b.exposed))
                    continue;
                if (parts.size() >= 3 && !parts[parts.size() - 3].empty()
                    && foldCase(parts[parts.size() - 3]) != "dbo"
                    && foldCase(parts[parts.size() - 3]) != "sys"
                    && foldCase(parts[parts.size() - 3]) != "information_schema")
                    continue;
                qualifierMatched = true;
            }
            int i = b.table.indexOf(columnName);
            if (i < 0)
                continue;
            if (found)
                throw Failure(209, "Ambiguous column name '" + columnName + "'.",
                              FailureScope::Compile);
            found = &b;
            index = i;
        }
        if (found) {
            const ColumnMeta &c = found->table.columns[static_cast<std::size_t>(index)];
            Typed t;
            t.sql = found->sqlColumns[static_cast<std::size_t>(index)];
            if (!found->sqlAlias.empty())
                t.sql = found->sqlAlias + "." + t.sql;
            // scopes_.rend() - scope is the scope's depth counted from the outermost, which is 1.
            // A bare column is recorded only for the scope at collectDepth_, and only outside an
            // aggregate.
            if (bareColumns_ && !inAggregate_
                && static_cast<std::size_t>(scopes_.rend() - scope) == collectDepth_)
                bareColumns_->emplace_back(t.sql, found->exposed + "." + c.name);
            // By the same depth rule, the binding is recorded only when it belongs to the scope at
            // referenceDepth_.
            if (referenced_ && static_cast<std::size_t>(scopes_.rend() - scope) == referenceDepth_)
                referenced_->push_back(found);
            t.type = c.type;
            // A column becomes nullable also when its binding sits on the nullable side of an
            // outer join.
            t.nullable = c.nullable || found->nullableByJoin;
            t.identity = c.identity;
            return t;
        }
        // A qualifier that matched a table lacking the column fails at once, without looking at
        // outer scopes.
        if (qualifierMatched)
            throw errors::invalidColumn(columnName);
    }
    // An unresolved qualified name raises 4104 with the full name. A bare name raises the
    // invalid-column error.
    if (parts.size() >= 2)
        throw Failure(4104, "The multi-part identifier \"" + display + "\" could not be bound.",
                      FailureScope::Compile);
    throw errors::invalidColumn(columnName);
}

Typed Translator::variable(const sql::Expr &expr)
{
    // A DEFAULT keyword reaching expression context is refused as a syntax error.
    if (expr.text == "DEFAULT")
        throw Failure(102, "Incorrect syntax near the keyword 'DEFAULT'.", FailureScope::Compile);
    // @@ names come from the session. An unknown one is reported as not supported, not as an
    // undeclared variable.
    if (expr.text.rfind("@@", 0) == 0) {
        if (auto v = environment_.systemVariable(expr.text))
            return *v;
        throw errors::notSupported(expr.spelling);
    }
    if (auto v = environment_.localVariable(expr.text))
        return *v;
    // A name that is neither a system variable nor a declared local variable raises 137, shown as
    // it was spelled.
    throw Failure(137, "Must declare the scalar variable \"" + expr.spelling + "\".",
                  FailureScope::Compile);
}

Typed Translator::unary(const sql::Expr &expr)
{
    // NOT needs a condition, and it keeps the operand's type and flags.
    if (expr.text == "NOT") {
        Typed operand = condition(*expr.args[0]);
        operand.sql = "(NOT " + operand.sql + ")";
        return operand;
    }
    Typed operand = value(*expr.args[0]);
    // A unary plus returns the operand untouched, including its constant flag.
    if (expr.text == "+")
        return operand;
    // A text operand of - or ~ is first converted to float. Any other non-numeric type raises
    // 8117.
    if (!isNumeric(operand.type.column.id)) {
        if (isText(operand.type.column.id))
            operand.sql = castSql(operand, makeType(TypeId::Float)),
            operand.type = makeType(TypeId::Float);
        else
            throw Failure(8117,
                          "Operand data type " + typeName(operand.type.column.id)
                              + " is invalid for minus operator.",
                          FailureScope::Compile);
    }
    operand.sql = "(" + std::string(expr.text == "~" ? "~" : "-") + operand.sql + ")";
    // The result is no longer marked constant, so asDecimal in binary sizes a negated literal by
    // its type's range, not by its digits.
    operand.constant = false;
    return operand;
}

void Translator::unify(Typed &left, Typed &right)
{
    TypeId l = left.type.column.id;
    TypeId r = right.type.column.id;
    // Nothing is converted when either side is the NULL literal or both are of one family.
    // Otherwise the side of lower precedence is cast to commonType; on equal precedence it is the
    // right side.
    if (left.isNull || right.isNull || sameFamily(l, r))
        return;
    SqlType target = commonType(left.type, right.type);
    Typed &lower = precedence(l) < precedence(r) ? left : right;
    // A text literal is converted now, so a bad one fails as the server's conversion does.
    lower.sql = castSql(lower, target);
    lower.type = target;
}

Typed Translator::binary(const sql::Expr &expr)
{
    const std::string &op = expr.text;
    if (op == "AND" || op == "OR")
        return logical(expr);
    Typed a = value(*expr.args[0]);
    Typed b = value(*expr.args[1]);
    Typed t;
    // The flags combine: the result is an aggregate or nullable if either side is, and constant
    // only if both are.
    t.aggregate = a.aggregate || b.aggregate;
    t.nullable = a.nullable || b.nullable;
    t.constant = a.constant && b.constant;
    TypeId x = a.type.column.id, y = b.type.column.id;
    // + between text operands, where one of them may be the NULL literal, is concatenation. The
    // NULL side takes the other side's type, so nvarchar(10) + NULL gives nvarchar(20).
    // varchar(5000) + varchar(5000) is capped at varchar(8000), and a max operand gives max.
    if (op == "+" && (isText(x) || a.isNull) && (isText(y) || b.isNull)
        && !(a.isNull && b.isNull)) {
        SqlType ta = a.isNull ? b.type : a.type;
        SqlType tb = b.isNull ? a.type : b.type;
        bool unicode = isUnicode(ta.column.id) || isUnicode(tb.column.id);
        std::int32_t limit = unicode ? 4000 : 8000;
        std::int32_t length = (ta.column.length == kMaxLength || tb.column.length == kMaxLength)
            ? kMaxLength
            : ta.column.length + tb.column.length;
        if (length != kMaxLength && length > limit)
            length = limit;
        t.type = makeType(unicode ? TypeId::NVarChar : TypeId::VarChar, length);
        t.sql = "(" + a.sql + " || " + b.sql + ")";
        return t;
    }
    // Only + and - work with datetime. Both sides are taken as float, added or subtracted, and
    // converted back from float to datetime.
    if (x == TypeId::DateTime || y == TypeId::DateTime) {
        if (op != "+" && op != "-")
            throw Failure(8117, "Operand data type datetime is invalid for " + op + " operator.",
                          FailureScope::Compile);
        SqlType number = makeType(TypeId::Float);
        std::string sum = "(" + castSql(a, number) + " " + op + " " + castSql(b, number) + ")";
        t.type = makeType(TypeId::DateTime);
        t.sql = "tds_cast(" + sum + ", " + typeSpec(number) + ", " + typeSpec(t.type) + ")";
        return t;
    }
    // Binary operands are refused for every operator that reaches this point.
    if (isBinary(x) || isBinary(y))
        throw Failure(8117,
                      "Operand data type " + typeName(isBinary(x) ? x : y) + " is invalid for " + op
                          + " operator.",
                      FailureScope::Compile);
    // Arithmetic: text operands take the other operand's numeric type.
    SqlType resultType;
    if (isText(x) && isText(y))
        throw Failure(8117, "Operand data type varchar is invalid for " + op + " operator.",
                      FailureScope::Compile);
    // NULL takes the other operand's type, or int when the other side is text. Text takes the
    // other operand's type. Everything else uses commonType, and a bit result becomes int.
    if (a.isNull && b.isNull)
        resultType = makeType(TypeId::Int);
    else if (a.isNull)
        resultType = isText(y) ? makeType(TypeId::Int) : b.type;
    else if (b.isNull)
        resultType = isText(x) ? makeType(TypeId::Int) : a.type;
    else if (isText(x))
        resultType = b.type;
    else if (isText(y))
        resultType = a.type;
    else
        resultType = commonType(a.type, b.type);
    if (resultType.column.id == TypeId::Bit)
        resultType = makeType(TypeId::Int);
    // Text operands are converted to the result type. The others are cast to their own type, which
    // castSql returns unchanged.
    std::string left = castSql(a, isText(x) ? resultType : a.type);
    std::string right = castSql(b, isText(y) ? resultType : b.type);
    // An integer literal counts as a decimal with as many digits as it has, so 42 is decimal(2,0).
    // Integer columns count by their range: 19, 10 or 5 digits, and 3 for tinyint and bit.
    auto asDecimal = [](const Typed &v) {
        ColumnType c = v.type.column;
        if (isInteger(c.id)) {
            // Integer constants count as decimals of their own digits, columns by their range.
            std::string digits = v.sql[0] == '-' ? v.sql.substr(1) : v.sql;
            bool literal = v.constant && !digits.empty()
                && digits.find_first_not_of("0123456789") == std::string::npos;
            c.precision = static_cast<std::uint8_t>(literal                        ? digits.size()
                                                        : c.id == TypeId::BigInt   ? 19
                                                        : c.id == TypeId::Int      ? 10
                                                        : c.id == TypeId::SmallInt ? 5
                                                                                   : 3);
            c.scale = 0;
            c.id = TypeId::Decimal;
        }
        return c;
    };
    // Decimal results of exact operands follow these sizing rules. For *, decimal(5,2) *
    // decimal(4,1) gives scale 3 and precision 10. For /, decimal(10,2) / an int column, taken as
    // decimal(10,0), gives scale max(6,13)=13 and precision 8+0+13=21.
    if (resultType.column.id == TypeId::Decimal && !a.isNull && !b.isNull
        && (isExactNumeric(a.type.column.id) || isInteger(a.type.column.id))
        && (isExactNumeric(b.type.column.id) || isInteger(b.type.column.id))) {
        const ColumnType p = asDecimal(a), q = asDecimal(b);
        int scale = p.scale, precision = p.precision;
        if (op == "*") {
            scale = p.scale + q.scale;
            precision = p.precision + q.precision + 1;
        } else if (op == "/") {
            scale = std::max(6, p.scale + q.precision + 1);
            precision = p.precision - p.scale + q.scale + scale;
        } else {
            scale = std::max(p.scale, q.scale);
            precision = std::max(p.precision - p.scale, q.precision - q.scale) + scale + 1;
        }
        // Above 38 the scale is cut by the excess, but not below min(scale, 6). For example,
        // precision 45 with scale 20 becomes decimal(38,13).
        if (precision > 38) {
            scale = std::max(std::min(scale, 6), scale - (precision - 38));
            precision = 38;
        }
        resultType = makeType(TypeId::Decimal, 0, static_cast<std::uint8_t>(precision),
                              static_cast<std::uint8_t>(std::min(scale, precision)));
    }
    t.type = resultType;
    // An integer result divides through tds_div as it is. Any other result converts the left side
    // to REAL first, so SQLite does not divide as integers.
    if (op == "/") {
        // Integer division truncates; exact and approximate numbers divide as real numbers.
        if (isInteger(resultType.column.id))
            t.sql = "tds_div(" + left + ", " + right + ")";
        else
            t.sql = "tds_div(CAST(" + left + " AS REAL), " + right + ")";
    } else if (op == "%") {
        t.sql = "tds_mod(" + left + ", " + right + ")";
    } else if (op == "+" || op == "-" || op == "*") {
        t.sql = "(" + left + " " + op + " " + right + ")";
    } else if (op == "&" || op == "|") {
        t.sql = "(" + left + " " + op + " " + right + ")";
    } else if (op == "^") {
        // XOR is written as (a | b) - (a & b), since SQLite has no XOR operator. For example, 6 ^
        // 3 gives 7 - 2 = 5.
        t.sql = "((" + left + " | " + right + ") - (" + left + " & " + right + "))";
    } else {
        throw errors::notSupported("operator " + op);
    }
    // Only +, - and * of integer types below bigint are wrapped in this range check.
    if (isInteger(resultType.column.id) && resultType.column.id != TypeId::BigInt
        && (op == "+" || op == "-" || op == "*")) {
        // SQLite computes in 64 bits; the server refuses results outside the type's range.
        t.sql = "tds_cast(" + t.sql + ", " + typeSpec(makeType(TypeId::BigInt)) + ", "
            + typeSpec(resultType) + ")";
    }
    // Exact-numeric results other than division are rounded to the result's scale.
    if (isExactNumeric(resultType.column.id) && op != "/") {
        t.sql = "round(" + t.sql + ", " + std::to_string(resultType.column.scale) + ")";
    }
    return t;
}

Translator::ComparedOperands Translator::comparedOperands(const std::string &op, Typed &left,
                                                          Typed &right)
{
    // The collation is settled before unify. After it, COLLATE is added only when both sides are
    // text, and binary sides are compared through tds_binary_key.
    std::string collation = explicitCollation(left, right, op);
    unify(left, right);
    ComparedOperands compared {left.sql, right.sql, {}};
    if (isText(left.type.column.id) && isText(right.type.column.id))
        compared.collate = collateClause(collation);
    if (isBinary(left.type.column.id) && isBinary(right.type.column.id)) {
        compared.left = "tds_binary_key(" + left.sql + ")";
        compared.right = "tds_binary_key(" + right.sql + ")";
    }
    return compared;
}

Typed Translator::compare(const std::string &op, Typed left, Typed right)
{
    bool aggregate = left.aggregate || right.aggregate;
    const ComparedOperands compared = comparedOperands(op, left, right);
    Typed t;
    t.sql = "(" + compared.left + " " + op + " " + compared.right + compared.collate + ")";
    // Equal bytes are equal keys: SQLite's own comparison settles the common case without the
    // two calls that trim trailing zeros.
    if (compared.left != left.sql && (op == "=" || op == "<>"))
        t.sql = "(" + left.sql + " " + op + " " + right.sql + (op == "=" ? " OR " : " AND ") + t.sql
            + ")";
    t.type = makeType(TypeId::Bit);
    t.predicate = true;
    t.aggregate = aggregate;
    return t;
}

std::optional<Translator::StoredPair> Translator::storedPair(const sql::Expr &condition)
{
    // Applies only to `=`, and only when sameConversionChain finds both sides converted alike. The
    // inner values must both be non-NULL and of exactly the same type.
    if (condition.kind != sql::ExprKind::Compare || condition.text != "=")
        return std::nullopt;
    const ConvertedPair converted = sameConversionChain(*condition.args[0], *condition.args[1]);
    if (!converted.left)
        return std::nullopt;
    const Typed a = value(*converted.left);
    const Typed b = value(*converted.right);
    if (a.isNull || b.isNull || !(a.type == b.type))
        return std::nullopt;
    return StoredPair {a.sql, b.sql};
}

// Equal non-NULL values stored alike (the same text byte for byte, the same number) convert
// alike, so SQLite settles them without a call and only the other rows are converted. The unary
// plus drops the columns' affinities, so that no operand is converted to compare.
std::string Translator::settledByStoredValues(const StoredPair &pair, const std::string &otherwise)
{
    // NULL = NULL is not true under SQL's rules, so NULLs fall through to the full comparison.
    return "(CASE WHEN +(" + pair.left + ") COLLATE BINARY = +(" + pair.right
        + ") COLLATE BINARY THEN 1 ELSE " + otherwise + " END)";
}

// Two conversions of the same two values, both equal (a value's bytes and its length): one look
// at the stored values settles both.
std::optional<std::string> Translator::alikeConjunction(const sql::Expr &expr)
{
    // The shortcut needs an AND of two such equalities. Both must have the same inner SQL on each
    // side, and the shared CASE then guards the pair of full comparisons.
    if (expr.kind != sql::ExprKind::Binary_ || expr.text != "AND")
        return std::nullopt;
    const std::optional<StoredPair> first = storedPair(*expr.args[0]);
    const std::optional<StoredPair> second = storedPair(*expr.args[1]);
    if (!first || !second || first->left != second->left || first->right != second->right)
        return std::nullopt;
    auto converted = [&](const sql::Expr &equality) {
        return compare("=", value(*equality.args[0]), value(*equality.args[1])).sql;
    };
    return settledByStoredValues(
        *first, "(" + converted(*expr.args[0]) + " AND " + converted(*expr.args[1]) + ")");
}

// AND and OR. A chain of one operator is written flat: SQLite's parser takes no more than about
// a hundred nested parentheses, and the server takes far longer chains.
Typed Translator::logical(const sql::Expr &expr)
{
    const std::string &op = expr.text;
    Typed t;
    t.type = makeType(TypeId::Bit);
    t.predicate = true;
    if (const std::optional<std::string> alike = alikeConjunction(expr)) {
        // The alike form replaces the whole AND. The two conditions are translated here only to
        // learn their aggregate flags.
        t.aggregate = condition(*expr.args[0]).aggregate || condition(*expr.args[1]).aggregate;
        t.sql = *alike;
        return t;
    }
    // The chain's terms, left to right; a term that is itself such a conjunction stays whole.
    std::vector<const sql::Expr *> terms;
    // A stack of pending nodes is used: the right child is pushed before the left, so the terms
    // come out left to right. Only nodes of the same operator are flattened, so a AND (b AND c)
    // gives (a AND b AND c), while an OR inside an AND stays one term.
    std::vector<const sql::Expr *> pending {&expr};
    while (!pending.empty()) {
        const sql::Expr *e = pending.back();
        pending.pop_back();
        if (e->kind == sql::ExprKind::Binary_ && e->text == op
            && (e == &expr || !alikeConjunction(*e))) {
            pending.push_back(e->args[1].get());
            pending.push_back(e->args[0].get());
        } else {
            terms.push_back(e);
        }
    }
    for (const sql::Expr *term : terms) {
        const Typed c = condition(*term);
        t.aggregate = t.aggregate || c.aggregate;
        // The first term opens the parenthesis, and every later term is preceded by the operator.
        t.sql += (t.sql.empty() ? "(" : " " + op + " ") + c.sql;
    }
    t.sql += ")";
    return t;
}

Typed Translator::equality(const sql::Expr &expr)
{
    // The full comparison is always built. When storedPair applies, it becomes the fallback of the
    // stored-value CASE.
    Typed t = compare("=", value(*expr.args[0]), value(*expr.args[1]));
    if (const std::optional<StoredPair> pair = storedPair(expr))
        t.sql = settledByStoredValues(*pair, t.sql);
    return t;
}

Typed Translator::in(const sql::Expr &expr)
{
    Typed subject = value(*expr.args[0]);
    Typed t;
    t.type = makeType(TypeId::Bit);
    t.predicate = true;
    // Only a COLLATE clause on the subject is applied to IN.
    std::string collate = isText(subject.type.column.id) ? collateClause(subject.collation) : "";
    if (expr.subquery) {
        std::vector<ResultColumn> columns;
        std::string sql = subquery(*expr.subquery, &columns);
        // A subquery list must return exactly one column.
        if (columns.size() != 1)
            throw Failure(116,
                          "Only one expression can be specified in the select list when the "
                          "subquery is not introduced with EXISTS.",
                          FailureScope::Compile);
        t.sql = "(" + subject.sql + collate + (expr.negated ? " NOT IN (" : " IN (") + sql + "))";
        return t;
    }
    std::string list;
    // Each item is unified against a copy of the subject. Items may be converted to the subject's
    // type, but a list that would need the subject converted is refused.
    for (std::size_t i = 1; i < expr.args.size(); ++i) {
        Typed item = value(*expr.args[i]);
        Typed s = subject;
        unify(s, item);
        if (s.sql != subject.sql)
            throw errors::notSupported(
                "IN list whose items need a wider type than the tested value");
        list += (list.empty() ? "" : ", ") + item.sql;
    }
    t.sql = "(" + subject.sql + collate + (expr.negated ? " NOT IN (" : " IN (") + list + "))";
    return t;
}

Typed Translator::caseExpression(const sql::Expr &expr)
{
    // The arguments are laid out as the optional operand, then WHEN/THEN pairs, then the optional
    // ELSE.
    std::size_t i = 0;
    std::optional<Typed> operand;
    if (expr.hasOperand)
        operand = value(*expr.args[i++]);
    std::vector<std::pair<std::string, Typed>> branches;
    std::size_t end = expr.args.size() - (expr.hasElse ? 1 : 0);
    for (; i + 1 < end + 1 && i < end; i += 2) {
        // A simple CASE compares the operand with each WHEN value through compare, so the
        // operand's SQL repeats in every branch.
        std::string when = operand ? compare("=", *operand, value(*expr.args[i])).sql
                                   : condition(*expr.args[i]).sql;
        branches.emplace_back(when, value(*expr.args[i + 1]));
    }
    std::optional<Typed> otherwise;
    if (expr.hasElse)
        otherwise = value(*expr.args.back());
    bool first = true;
    // The result type is commonType folded over the non-NULL branch values in order. It stays int
    // when every value is the NULL literal, and each branch is then cast to it.
    SqlType type = makeType(TypeId::Int);
    bool aggregate = false;
    auto consider = [&](const Typed &v) {
        aggregate = aggregate || v.aggregate;
        if (v.isNull)
            return;
        type = first ? v.type : commonType(type, v.type);
        first = false;
    };
    for (const auto &[when, v] : branches)
        consider(v);
    if (otherwise)
        consider(*otherwise);
    std::string sql = "(CASE";
    for (const auto &[when, v] : branches)
        sql += " WHEN " + when + " THEN " + castSql(v, type);
    if (otherwise)
        sql += " ELSE " + castSql(*otherwise, type);
    sql += " END)";
    Typed t;
    t.sql = sql;
    t.type = type;
    t.nullable = true;
    t.aggregate = aggregate;
    return t;
}

// TRY_CAST and TRY_CONVERT came with SQL Server 2012. TRY_CONVERT is a keyword, and so the
// function, only from compatibility level 110 on; below it the name is an unknown function.
// TRY_CAST is no keyword and works at every level, but before 2012 its AS is a syntax error.
void Translator::requireTryConversion(const sql::Expr &expr)
{
    const bool convertForm = compareCaseInsensitive(expr.spelling, "try_convert") == 0;
    // The syntax check comes before the unknown-function check, so a TRY_CAST on a server below
    // version 11 reports 156.
    if (environment_.serverVersion().major < 11 && !convertForm)
        throw Failure(156, "Incorrect syntax near the keyword 'AS'.", FailureScope::Compile, 15);
    if (environment_.serverVersion().major < 11
        || (convertForm && environment_.compatibilityLevel() < 110))
        throw unknownFunction(expr.spelling);
}

Typed Translator::cast(const sql::Expr &expr)
{
    if (expr.tryConversion)
        requireTryConversion(expr);
    auto target = resolveType(expr.type);
    if (!target)
        throw Failure(243, "Type " + expr.type.name + " is not a defined system type.",
                      FailureScope::Compile);
    // Text or binary written without a length gets length 30, so CAST(x AS varchar) is
    // varchar(30).
    if ((isText(target->column.id) || isBinary(target->column.id)) && !expr.type.length)
        target->column.length = 30;
    Typed v = value(*expr.args[0]);
    Typed t;
    t.type = *target;
    // TRY forms are always nullable, since a failed conversion gives NULL.
    t.nullable = v.nullable || expr.tryConversion;
    t.aggregate = v.aggregate;
    // TRY_CONVERT with a NULL style is NULL.
    t.isNull = v.isNull
        || (expr.tryConversion && expr.args.size() > 1
            && expr.args[1]->kind == sql::ExprKind::Null);
    if (t.isNull) {
        t.sql = "NULL";
        return t;
    }
    // A conversion that changes no value (to the same type, or a wider one of its kind) is none.
    std::string converted = expr.tryConversion
        ? "tds_try_cast(" + v.sql + ", " + typeSpec(v.type) + ", " + typeSpec(*target) + ")"
        : castSql(v, *target);
    // Records a code-page to Unicode widening that left the SQL unchanged, so that a later CAST
    // back can recognise it.
    if (!expr.tryConversion && converted == v.sql && isText(v.type.column.id)
        && !isUnicode(v.type.column.id) && isUnicode(target->column.id))
        t.widenedFromCodePage = v.type;
    // Code-page text through Unicode and back into a type that holds it: every character comes
    // back (one code page serves every collation here), so nothing is converted.
    if (!expr.tryConversion && v.widenedFromCodePage && isUnicode(v.type.column.id)
        && isText(target->column.id) && !isUnicode(target->column.id)) {
        Typed original = v;
        original.type = *v.widenedFromCodePage;
        // The inner widening is dropped only when converting the original type straight to the
        // target would itself change nothing.
        if (castSql(original, *target) == v.sql)
            converted = v.sql;
    }
    // Datetime to text with a style: the style must be an integer literal, and the text is cut
    // from the unconverted stored value.
    if (expr.args.size() > 1 && v.type.column.id == TypeId::DateTime && isText(target->column.id)) {
        const sql::Expr &styleExpr = *expr.args[1];
        if (styleExpr.kind != sql::ExprKind::Integer)
            throw errors::notSupported("CONVERT with a non-constant style");
        int style = std::stoi(styleExpr.text);
        // The stored text is style 121; the other styles the tool's users meet are cut from it.
        std::string stored = v.sql;
        std::string text;
        switch (style) {
        case 0:
        case 100:
            // Styles 0 and 100 keep the general conversion already written.
            text = converted;
            break;
        case 121:
        case 21:
            text = isDateOnly(v.type.column) ? "substr(" + stored + ", 1, 10)" : stored;
            break;
        case 120:
        case 20:
            text = "substr(" + stored + ", 1, " + (isDateOnly(v.type.column) ? "10)" : "19)");
            break;
        case 23:
            text = "substr(" + stored + ", 1, 10)";
            break;
        // Style 112 joins characters 1–4, 6–7 and 9–10, dropping the separators.
        case 112:
            text = "(substr(" + stored + ", 1, 4) || substr(" + stored + ", 6, 2) || substr("
                + stored + ", 9, 2))";
            break;
        case 111:
            text = "replace(substr(" + stored + ", 1, 10), '-', '/')";
            break;
        case 102:
            text = "replace(substr(" + stored + ", 1, 10), '-', '.')";
            break;
        case 108:
        case 8:
            // Styles 8 and 108 take 8 characters from position 12, the time part of the stored
            // text.
            text = "substr(" + stored + ", 12, 8)";
            break;
        default:
            throw errors::notSupported("CONVERT style " + styleExpr.text);
        }
        Typed styled;
        styled.sql = text;
        styled.type = makeType(TypeId::VarChar, 30);
        // The styled text counts as varchar(30) and is then cast to the requested target.
        t.sql = castSql(styled, *target);
        return t;
    }
    t.sql = converted;
    return t;
}

} // namespace tdslite::engine
