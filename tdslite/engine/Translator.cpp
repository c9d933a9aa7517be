// The translator's type rules that queries, expressions and functions share: the common type of
// two operands, and the SQL that converts a value for CAST or for storing into a column.

#include "Translator.h"

#include "Conversion.h"
#include "TextCodec.h"
#include "TranslatorSupport.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

// Orders the integer types from narrowest to widest, so a widening check becomes a comparison of
// ranks. Any other type gets -1.
int integerRank(TypeId id)
{
    switch (id) {
    case TypeId::Bit:
        return 0;
    case TypeId::TinyInt:
        return 1;
    case TypeId::SmallInt:
        return 2;
    case TypeId::Int:
        return 3;
    case TypeId::BigInt:
        return 4;
    default:
        return -1;
    }
}

// Within money and datetime: smallmoney and smalldatetime hold less than money and datetime, and
// date drops the time.
bool holdsEveryValueOf(const ColumnType &to, const ColumnType &from)
{
    // A smallmoney target holds only smallmoney. A money target that is not smallmoney holds both
    // kinds.
    if (to.id == TypeId::Money)
        return !isSmallMoney(to) || isSmallMoney(from);
    // A datetime target whose precision is 0 accepts any datetime source. Any other target accepts
    // only a source with exactly the same precision.
    if (to.id == TypeId::DateTime)
        return to.precision == 0 || to.precision == from.precision;
    // Every other pair counts as holding, so the callers' own type checks decide.
    return true;
}

// True when every value of `from` is stored unchanged in `to`.
bool fitsWithoutChange(const SqlType &from, const SqlType &to)
{
    const ColumnType &f = from.column;
    const ColumnType &t = to.column;
    // A max-length target takes any length. A max-length source fits only a max-length target.
    // Otherwise the lengths are compared: varchar(10) fits varchar(20), but varchar(max) does not
    // fit varchar(8000).
    auto lengthFits = [&] {
        return t.length == kMaxLength || (f.length != kMaxLength && f.length <= t.length);
    };
    // A bit target takes only bit. Otherwise the source's rank must not exceed the target's:
    // tinyint (1) fits int (3), bit (0) fits int, and int (3) does not fit smallint (2).
    if (isInteger(f.id) && isInteger(t.id))
        return (t.id != TypeId::Bit || f.id == TypeId::Bit)
            && integerRank(f.id) <= integerRank(t.id);
    if (isText(f.id) && isText(t.id)) {
        // A fixed-length target needs the very same type and length. Any other text source goes
        // through the conversion.
        if (isFixedLength(t.id))
            return f.id == t.id && f.length == t.length;
        // Unicode text never fits code-page text. Code-page text fits Unicode text when its length
        // fits.
        if (isUnicode(f.id) && !isUnicode(t.id))
            return false;
        return lengthFits();
    }
    // Only a variable-length binary target takes another binary value unchanged, and only when the
    // length fits.
    if (isBinary(f.id) && isBinary(t.id))
        return t.id != TypeId::Binary && lengthFits();
    // Decimals must keep the same scale and may only gain precision: decimal(5,2) fits
    // decimal(7,2) but not decimal(7,3).
    if (f.id == TypeId::Decimal && t.id == TypeId::Decimal)
        return f.scale == t.scale && f.precision <= t.precision;
    // The remaining pairs fit only as the same non-text type that holdsEveryValueOf accepts.
    return f.id == t.id && !isText(f.id) && holdsEveryValueOf(t, f);
}

} // namespace

std::string typeSpec(const SqlType &type)
{
    // Quotes the encoded type as an SQL string literal, the form tds_cast, tds_try_cast and
    // tds_store take for their type arguments.
    return "'" + encodeType(type.column) + "'";
}

Typed constantOf(std::string sql, SqlType type, bool nullable)
{
    Typed t;
    t.sql = std::move(sql);
    t.type = type;
    t.nullable = nullable;
    t.constant = true;
    return t;
}

Typed nullOf(SqlType type)
{
    // The NULL literal keeps a type so that it can still meet other operands, and it is always
    // nullable.
    Typed t = constantOf("NULL", type, true);
    t.isNull = true;
    return t;
}

std::string exprDisplay(const sql::Expr &expr)
{
    // Joins a qualified name's parts with dots, so parts {"t","c"} give "t.c". Otherwise it shows
    // the spelling as written, or the text when the spelling is empty.
    if (!expr.parts.empty()) {
        std::string text;
        for (const std::string &p : expr.parts)
            text += (text.empty() ? "" : ".") + p;
        return text;
    }
    return expr.spelling.empty() ? expr.text : expr.spelling;
}

SqlType commonType(const SqlType &a, const SqlType &b)
{
    // Text with text: Unicode wins, and the length is max if either side is max, else the longer
    // one. For example, varchar(10) with nvarchar(20) gives nvarchar(20).
    if (isText(a.column.id) && isText(b.column.id)) {
        TypeId id
            = isUnicode(a.column.id) || isUnicode(b.column.id) ? TypeId::NVarChar : TypeId::VarChar;
        std::int32_t length = (a.column.length == kMaxLength || b.column.length == kMaxLength)
            ? kMaxLength
            : std::max(a.column.length, b.column.length);
        return makeType(id, length);
    }
    // Keeps the larger scale and the larger count of integer digits, capped at 38. For example,
    // decimal(10,2) with decimal(5,4) gives scale 4, integer digits max(8,1)=8, and so
    // decimal(12,4).
    if (a.column.id == TypeId::Decimal && b.column.id == TypeId::Decimal) {
        int scale = std::max(a.column.scale, b.column.scale);
        int integral
            = std::max(a.column.precision - a.column.scale, b.column.precision - b.column.scale);
        return makeType(TypeId::Decimal, 0,
                        static_cast<std::uint8_t>(std::min(38, integral + scale)),
                        static_cast<std::uint8_t>(scale));
    }
    // The type of higher precedence wins, and `a` wins a tie.
    SqlType winner = precedence(a.column.id) >= precedence(b.column.id) ? a : b;
    const SqlType &other = precedence(a.column.id) >= precedence(b.column.id) ? b : a;
    // A decimal that wins over an integer widens its integer digits to the integer's: 19 for
    // bigint, 10 for int, and 5 for any other integer type. For example, decimal(5,2) with int
    // gives max(3,10)=10 integer digits, so decimal(12,2).
    if (winner.column.id == TypeId::Decimal && isInteger(other.column.id)) {
        int digits = other.column.id == TypeId::BigInt ? 19
            : other.column.id == TypeId::Int           ? 10
                                                       : 5;
        int integral = std::max(winner.column.precision - winner.column.scale, digits);
        winner.column.precision
            = static_cast<std::uint8_t>(std::min(38, integral + winner.column.scale));
    }
    return winner;
}

Translator::Translator(Environment &environment) : environment_(environment) { }

std::string Translator::castSql(const Typed &v, const SqlType &to)
{
    // A NULL literal is NULL whatever the target type.
    if (v.isNull)
        return "NULL";
    const ColumnType &f = v.type.column;
    const ColumnType &t = to.column;
    // The same type with the same length and scale, and with precision not reduced, changes no
    // value, so the SQL passes through as it is.
    if (f.id == t.id && f.length == t.length && f.scale == t.scale && f.precision <= t.precision
        && holdsEveryValueOf(t, f))
        return v.sql;
    // Widening between integers passes through, but never into bit.
    if (isInteger(f.id) && isInteger(t.id) && t.id != TypeId::Bit
        && integerRank(f.id) <= integerRank(t.id))
        return v.sql;
    // The same length rule as fitsWithoutChange uses.
    const bool holdsLength
        = t.length == kMaxLength || (f.length != kMaxLength && f.length <= t.length);
    // Text into variable-length text of enough length passes through, unless Unicode would go into
    // code-page text.
    if (isText(f.id) && isText(t.id) && !isFixedLength(t.id) && holdsLength
        && (isUnicode(t.id) || !isUnicode(f.id)))
        return v.sql;
    // image and binary bytes into a varbinary that holds them are the same bytes.
    if (isBinary(f.id) && isBinary(t.id) && !isFixedLength(t.id) && holdsLength)
        return v.sql;
    // Every other case is converted at run time by tds_cast, which receives both the source spec
    // and the target spec.
    return "tds_cast(" + v.sql + ", " + typeSpec(v.type) + ", " + typeSpec(to) + ")";
}

std::string Translator::storeSql(const Typed &v, const ColumnMeta &column, const TableMeta &table,
                                 const char *statement)
{
    // The raw value is used only when it is not the NULL literal, the column does not trim
    // trailing characters, the value fits without change, and a nullable value goes only into a
    // nullable column. Everything else goes through tds_store.
    if (!v.isNull && !column.trimsTrailing() && fitsWithoutChange(v.type, column.type)
        && (column.nullable || !v.nullable))
        return v.sql;
    // Packs the checks into one '|'-separated string: encoded type, nullable flag, trim flag,
    // statement, qualified table name and column name. It is passed to tds_store as a single
    // quoted literal.
    std::string target = encodeType(column.type.column) + "|" + (column.nullable ? "1" : "0") + "|"
        + (column.trimsTrailing() ? "1" : "0") + "|" + statement + "|" + table.qualifiedName() + "|"
        + column.name;
    return "tds_store(" + v.sql + ", " + typeSpec(v.type) + ", " + quoteLiteral(target) + ")";
}

void Translator::bindTarget(const TableMeta &table)
{
    // Pushes a new scope holding only the target, so column() finds its columns first. The columns
    // are written as quoted identifiers behind the table's sqlReference.
    scopes_.emplace_back();
    Binding b;
    b.exposed = table.name;
    b.table = table;
    b.sqlAlias = table.sqlReference();
    for (const ColumnMeta &c : table.columns)
        b.sqlColumns.push_back(quoteIdentifier(c.name));
    scopes_.back().push_back(std::move(b));
}

} // namespace tdslite::engine
