#include "Translator.h"

#include "Conversion.h"
#include "DateArithmetic.h"
#include "TextCodec.h"
#include "sql/Lexer.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

std::string typeSpec(const SqlType &type)
{
    return "'" + encodeType(type.column) + "'";
}

bool sameFamily(TypeId a, TypeId b)
{
    return (isText(a) && isText(b)) || (isNumeric(a) && isNumeric(b))
        || (isBinary(a) && isBinary(b)) || (a == TypeId::DateTime && b == TypeId::DateTime);
}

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

// True when every value of `from` is stored unchanged in `to`.
bool fitsWithoutChange(const SqlType &from, const SqlType &to)
{
    const ColumnType &f = from.column;
    const ColumnType &t = to.column;
    auto lengthFits = [&] {
        return t.length == kMaxLength || (f.length != kMaxLength && f.length <= t.length);
    };
    if (isInteger(f.id) && isInteger(t.id))
        return (t.id != TypeId::Bit || f.id == TypeId::Bit)
            && integerRank(f.id) <= integerRank(t.id);
    if (isText(f.id) && isText(t.id)) {
        if (isFixedLength(t.id))
            return f.id == t.id && f.length == t.length;
        if (isUnicode(f.id) && !isUnicode(t.id))
            return false;
        return lengthFits();
    }
    if (isBinary(f.id) && isBinary(t.id))
        return t.id != TypeId::Binary && lengthFits();
    if (f.id == TypeId::Decimal && t.id == TypeId::Decimal)
        return f.scale == t.scale && f.precision <= t.precision;
    return f.id == t.id && !isText(f.id);
}

SqlType literalTextType(const std::string &value, bool unicode)
{
    auto length = static_cast<std::int32_t>(unicode ? toUtf16(value).size() : gbkLength(value));
    if (length > (unicode ? 4000 : 8000))
        length = kMaxLength;
    return makeType(unicode ? TypeId::NVarChar : TypeId::VarChar, std::max(length, 1));
}

Typed constantOf(std::string sql, SqlType type, bool nullable = false)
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
    Typed t = constantOf("NULL", type, true);
    t.isNull = true;
    return t;
}

bool isAggregateName(const std::string &name)
{
    return name == "count" || name == "sum" || name == "min" || name == "max" || name == "avg"
        || name == "count_big";
}

std::string exprDisplay(const sql::Expr &expr)
{
    if (!expr.parts.empty()) {
        std::string text;
        for (const std::string &p : expr.parts)
            text += (text.empty() ? "" : ".") + p;
        return text;
    }
    return expr.spelling.empty() ? expr.text : expr.spelling;
}

std::vector<std::string> splitObjectName(const std::string &text)
{
    std::vector<std::string> parts;
    auto tokens = sql::tokenize(text);
    bool expectName = true;
    for (const sql::Token &t : tokens) {
        if (t.kind == sql::TokenKind::End)
            break;
        if (t.kind == sql::TokenKind::Symbol && t.text == ".") {
            if (expectName)
                parts.emplace_back();
            expectName = true;
            continue;
        }
        if (!expectName
            || (t.kind != sql::TokenKind::Word && t.kind != sql::TokenKind::QuotedIdentifier))
            return {};
        parts.push_back(t.text);
        expectName = false;
    }
    return parts;
}

} // namespace

SqlType commonType(const SqlType &a, const SqlType &b)
{
    if (isText(a.column.id) && isText(b.column.id)) {
        TypeId id
            = isUnicode(a.column.id) || isUnicode(b.column.id) ? TypeId::NVarChar : TypeId::VarChar;
        std::int32_t length = (a.column.length == kMaxLength || b.column.length == kMaxLength)
            ? kMaxLength
            : std::max(a.column.length, b.column.length);
        return makeType(id, length);
    }
    if (a.column.id == TypeId::Decimal && b.column.id == TypeId::Decimal) {
        int scale = std::max(a.column.scale, b.column.scale);
        int integral
            = std::max(a.column.precision - a.column.scale, b.column.precision - b.column.scale);
        return makeType(TypeId::Decimal, 0,
                        static_cast<std::uint8_t>(std::min(38, integral + scale)),
                        static_cast<std::uint8_t>(scale));
    }
    SqlType winner = precedence(a.column.id) >= precedence(b.column.id) ? a : b;
    const SqlType &other = precedence(a.column.id) >= precedence(b.column.id) ? b : a;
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
    if (v.isNull)
        return "NULL";
    const ColumnType &f = v.type.column;
    const ColumnType &t = to.column;
    if (f.id == t.id && f.length == t.length && f.scale == t.scale && f.precision <= t.precision)
        return v.sql;
    if (isInteger(f.id) && isInteger(t.id) && t.id != TypeId::Bit
        && integerRank(f.id) <= integerRank(t.id))
        return v.sql;
    if (isText(f.id) && isText(t.id) && !isFixedLength(t.id)
        && (t.length == kMaxLength || (f.length != kMaxLength && f.length <= t.length))
        && (isUnicode(t.id) || !isUnicode(f.id)))
        return v.sql;
    return "tds_cast(" + v.sql + ", " + typeSpec(v.type) + ", " + typeSpec(to) + ")";
}

std::string Translator::storeSql(const Typed &v, const ColumnMeta &column, const TableMeta &table,
                                 const char *statement)
{
    if (!v.isNull && fitsWithoutChange(v.type, column.type) && (column.nullable || !v.nullable))
        return v.sql;
    std::string target = encodeType(column.type.column) + "|" + (column.nullable ? "1" : "0") + "|"
        + statement + "|" + table.qualifiedName() + "|" + column.name;
    return "tds_store(" + v.sql + ", " + typeSpec(v.type) + ", " + quoteLiteral(target) + ")";
}

void Translator::bindTarget(const TableMeta &table)
{
    scopes_.emplace_back();
    Binding b;
    b.exposed = table.name;
    b.table = table;
    b.sqlAlias = table.sqlReference();
    for (const ColumnMeta &c : table.columns)
        b.sqlColumns.push_back(quoteIdentifier(c.name));
    scopes_.back().push_back(std::move(b));
}

TranslatedQuery Translator::query(const sql::Select &select)
{
    if (!select.unionWith)
        return selectCore(select, &select.orderBy);
    TranslatedQuery result = selectCore(select, nullptr);
    const sql::Select *part = &select;
    while (part->unionWith) {
        TranslatedQuery next = selectCore(*part->unionWith, nullptr);
        if (next.columns.size() != result.columns.size())
            throw Failure(205,
                          "All queries combined using a UNION, INTERSECT or EXCEPT operator must "
                          "have an equal number of expressions in their target lists.",
                          FailureScope::Compile);
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            result.columns[i].type = commonType(result.columns[i].type, next.columns[i].type);
            result.columns[i].nullable = result.columns[i].nullable || next.columns[i].nullable;
        }
        result.sql += part->unionAll ? " UNION ALL " : " UNION ";
        result.sql += next.sql;
        part = part->unionWith.get();
    }
    if (!select.orderBy.empty()) {
        std::string order;
        for (const sql::OrderItem &item : select.orderBy) {
            std::string key;
            if (item.expr->kind == sql::ExprKind::Integer) {
                key = item.expr->text;
            } else if (item.expr->kind == sql::ExprKind::Column && item.expr->parts.size() == 1) {
                for (std::size_t i = 0; i < result.columns.size(); ++i)
                    if (foldCase(result.columns[i].name) == foldCase(item.expr->parts[0]))
                        key = std::to_string(i + 1);
            }
            if (key.empty())
                throw Failure(104,
                              "ORDER BY items must appear in the select list if the statement "
                              "contains a UNION, INTERSECT or EXCEPT operator.",
                              FailureScope::Compile);
            order += (order.empty() ? "" : ", ") + key + (item.descending ? " DESC" : "");
        }
        result.sql += " ORDER BY " + order;
    }
    return result;
}

std::string Translator::tableSource(const sql::TableSource &source, bool nullableByJoin)
{
    Binding b;
    b.sqlAlias = "t" + std::to_string(nextAlias_++);
    b.nullableByJoin = nullableByJoin;
    std::string sql;
    if (source.derived) {
        std::vector<ResultColumn> columns;
        scopes_.emplace_back();
        std::string inner;
        {
            TranslatedQuery q = query(*source.derived);
            inner = q.sql;
            columns = q.columns;
        }
        scopes_.pop_back();
        b.table.name = source.alias;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name.empty())
                throw Failure(8155,
                              "No column name was specified for column " + std::to_string(i + 1)
                                  + " of '" + source.alias + "'.",
                              FailureScope::Compile);
            ColumnMeta c;
            c.name = columns[i].name;
            c.type = columns[i].type;
            c.nullable = columns[i].nullable;
            b.table.columns.push_back(c);
            b.sqlColumns.push_back("\"c" + std::to_string(i + 1) + "\"");
        }
        sql = "(" + inner + ") AS " + b.sqlAlias;
    } else {
        b.table = environment_.resolveTable(source.name);
        for (const ColumnMeta &c : b.table.columns)
            b.sqlColumns.push_back(quoteIdentifier(c.name));
        sql = (b.table.sqlSource.empty() ? b.table.sqlReference() : b.table.sqlSource) + " AS "
            + b.sqlAlias;
    }
    b.exposed = source.alias.empty() ? b.table.name : source.alias;
    for (const Binding &other : scopes_.back())
        if (foldCase(other.exposed) == foldCase(b.exposed))
            throw Failure(
                1013,
                "The objects \"" + other.exposed + "\" and \"" + b.exposed
                    + "\" in the FROM clause have the same exposed names. Use correlation "
                      "names to distinguish them.",
                FailureScope::Compile);
    scopes_.back().push_back(std::move(b));
    return sql;
}

TranslatedQuery Translator::selectCore(const sql::Select &select,
                                       const std::vector<sql::OrderItem> *order)
{
    scopes_.emplace_back();
    std::string from;
    if (select.from) {
        from = " FROM " + tableSource(*select.from, false);
        for (const sql::JoinedTable &join : select.joins) {
            bool rightSideNullable
                = join.type == sql::JoinType::Left || join.type == sql::JoinType::Full;
            if (join.type == sql::JoinType::Right || join.type == sql::JoinType::Full)
                for (Binding &b : scopes_.back())
                    b.nullableByJoin = true;
            std::string right = tableSource(join.table, rightSideNullable);
            switch (join.type) {
            case sql::JoinType::Inner:
                from += " JOIN " + right;
                break;
            case sql::JoinType::Left:
                from += " LEFT JOIN " + right;
                break;
            case sql::JoinType::Right:
                from += " RIGHT JOIN " + right;
                break;
            case sql::JoinType::Full:
                from += " FULL JOIN " + right;
                break;
            case sql::JoinType::Cross:
                from += " CROSS JOIN " + right;
                break;
            }
            if (join.on)
                from += " ON " + condition(*join.on).sql;
        }
    }

    std::vector<std::string> groupSqls;
    std::string group;
    for (const sql::ExprPtr &e : select.groupBy) {
        Typed t = value(*e);
        groupSqls.push_back(t.sql);
        if (isText(t.type.column.id))
            t.sql += " COLLATE tdsci";
        group += (group.empty() ? "" : ", ") + t.sql;
    }
    auto savedCollector = bareColumns_;
    auto savedDepth = collectDepth_;
    std::vector<std::pair<std::string, std::string>> bare;
    collectDepth_ = scopes_.size();

    TranslatedQuery result;
    std::string items;
    std::vector<std::pair<std::string, int>> aliases;
    bool anyAggregate = false;
    auto addItem = [&](const std::string &sql, const std::string &name, const SqlType &type,
                       bool nullable, bool identity) {
        int index = static_cast<int>(result.columns.size()) + 1;
        items += (items.empty() ? "" : ", ") + sql + " AS \"c" + std::to_string(index) + "\"";
        result.columns.push_back(ResultColumn {name, type, nullable, identity});
    };
    for (const sql::SelectItem &item : select.items) {
        if (item.expr->kind == sql::ExprKind::Star) {
            if (!select.from)
                throw Failure(263, "Must specify table to select from.", FailureScope::Compile);
            bool matched = false;
            for (const Binding &b : scopes_.back()) {
                if (!item.expr->parts.empty()
                    && foldCase(b.exposed) != foldCase(item.expr->parts.back()))
                    continue;
                matched = true;
                for (std::size_t i = 0; i < b.table.columns.size(); ++i) {
                    const ColumnMeta &c = b.table.columns[i];
                    addItem(b.sqlAlias + "." + b.sqlColumns[i], c.name, c.type,
                            c.nullable || b.nullableByJoin, c.identity);
                    bare.emplace_back(b.sqlAlias + "." + b.sqlColumns[i], b.exposed + "." + c.name);
                }
            }
            if (!matched) {
                std::string name;
                for (const std::string &p : item.expr->parts)
                    name += (name.empty() ? "" : ".") + p;
                throw Failure(4104,
                              "The multi-part identifier \"" + name + "\" could not be bound.",
                              FailureScope::Compile);
            }
            continue;
        }
        std::vector<std::pair<std::string, std::string>> itemColumns;
        bareColumns_ = &itemColumns;
        Typed t = value(*item.expr);
        bareColumns_ = nullptr;
        if (std::find(groupSqls.begin(), groupSqls.end(), t.sql) == groupSqls.end())
            bare.insert(bare.end(), itemColumns.begin(), itemColumns.end());
        anyAggregate = anyAggregate || t.aggregate;
        std::string name = item.alias;
        bool identity = t.identity;
        if (name.empty() && item.expr->kind == sql::ExprKind::Column)
            name = item.expr->parts.back();
        if (!item.alias.empty())
            aliases.emplace_back(item.alias, static_cast<int>(result.columns.size()) + 1);
        addItem(t.sql, name, t.type, t.nullable, identity);
    }

    std::string sql = "SELECT ";
    if (select.distinct)
        sql += "DISTINCT ";
    sql += items + from;
    if (select.where) {
        Typed where = condition(*select.where);
        if (where.aggregate)
            throw Failure(147,
                          "An aggregate may not appear in the WHERE clause unless it is in a "
                          "subquery contained in a HAVING clause or a select list, and the column "
                          "being aggregated is an outer reference.",
                          FailureScope::Compile);
        sql += " WHERE " + where.sql;
    }
    bareColumns_ = savedCollector;
    collectDepth_ = savedDepth;
    if (!select.groupBy.empty() || anyAggregate || select.having) {
        for (const auto &[columnSql, display] : bare)
            if (std::find(groupSqls.begin(), groupSqls.end(), columnSql) == groupSqls.end())
                throw Failure(8120,
                              "Column '" + display
                                  + "' is invalid in the select list because it is not "
                                    "contained in either an aggregate function or the "
                                    "GROUP BY clause.",
                              FailureScope::Compile);
    }
    if (!select.groupBy.empty())
        sql += " GROUP BY " + group;
    if (select.having)
        sql += " HAVING " + condition(*select.having).sql;
    if (order && !order->empty())
        sql += " ORDER BY " + orderBy(*order, &aliases);
    if (select.top) {
        if (select.topPercent)
            throw errors::notSupported("TOP PERCENT");
        Typed top = value(*select.top);
        if (!top.constant || !isInteger(top.type.column.id))
            throw errors::notSupported("TOP with a non-constant count");
        sql += " LIMIT " + top.sql;
    }
    scopes_.pop_back();
    result.sql = sql;
    return result;
}

std::string Translator::orderBy(const std::vector<sql::OrderItem> &items,
                                const std::vector<std::pair<std::string, int>> *aliases)
{
    std::string out;
    for (const sql::OrderItem &item : items) {
        std::string key;
        if (item.expr->kind == sql::ExprKind::Integer && aliases) {
            key = item.expr->text;
        } else {
            if (aliases && item.expr->kind == sql::ExprKind::Column && item.expr->parts.size() == 1)
                for (const auto &[alias, index] : *aliases)
                    if (foldCase(alias) == foldCase(item.expr->parts[0]))
                        key = "\"c" + std::to_string(index) + "\"";
            if (key.empty()) {
                Typed t = value(*item.expr);
                key = t.sql;
                if (isText(t.type.column.id))
                    key += " COLLATE tdsci";
            }
        }
        out += (out.empty() ? "" : ", ") + key + (item.descending ? " DESC" : "");
    }
    return out;
}

Typed Translator::value(const sql::Expr &expr)
{
    Typed t = expression(expr);
    if (t.predicate)
        throw Failure(102, "Incorrect syntax near '" + exprDisplay(expr) + "'.",
                      FailureScope::Compile);
    return t;
}

Typed Translator::condition(const sql::Expr &expr)
{
    Typed t = expression(expr);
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
        return compare(expr.text, value(*expr.args[0]), value(*expr.args[1]));
    case sql::ExprKind::IsNull: {
        Typed operand = value(*expr.args[0]);
        Typed t;
        t.sql = "(" + operand.sql + (expr.negated ? " IS NOT NULL)" : " IS NULL)");
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        t.aggregate = operand.aggregate;
        return t;
    }
    case sql::ExprKind::Like: {
        Typed subject = value(*expr.args[0]);
        Typed pattern = value(*expr.args[1]);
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
    case sql::ExprKind::Between: {
        Typed subject = value(*expr.args[0]);
        Typed low = value(*expr.args[1]);
        Typed high = value(*expr.args[2]);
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
    throw errors::notSupported("expression");
}

std::string Translator::subquery(const sql::Select &select, std::vector<ResultColumn> *columns)
{
    TranslatedQuery q = query(select);
    if (columns)
        *columns = q.columns;
    return q.sql;
}

Typed Translator::literal(const sql::Expr &expr)
{
    switch (expr.kind) {
    case sql::ExprKind::Null:
        return nullOf(makeType(TypeId::Int));
    case sql::ExprKind::Integer: {
        const std::string &digits = expr.text;
        std::string unsignedDigits = digits[0] == '-' ? digits.substr(1) : digits;
        if (unsignedDigits.size() < 10
            || (unsignedDigits.size() == 10
                && std::stoll(unsignedDigits) <= 2147483647LL + (digits[0] == '-')))
            return constantOf(digits, makeType(TypeId::Int));
        if (unsignedDigits.size() <= 18)
            return constantOf(
                digits,
                makeType(TypeId::Decimal, 0, static_cast<std::uint8_t>(unsignedDigits.size()), 0));
        return constantOf(digits + ".0", makeType(TypeId::Decimal, 0, 38, 0));
    }
    case sql::ExprKind::Decimal: {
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
        return constantOf(quoteLiteral(expr.text), literalTextType(expr.text, expr.unicode));
    case sql::ExprKind::Binary: {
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
    if (parts.size() == 1 && (foldCase(columnName) == "current_timestamp"))
        return constantOf("tds_getdate()", makeType(TypeId::DateTime));
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
        const Binding *found = nullptr;
        int index = -1;
        bool qualifierMatched = false;
        for (const Binding &b : *scope) {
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
            t.sql = found->sqlAlias + "." + found->sqlColumns[static_cast<std::size_t>(index)];
            if (bareColumns_ && !inAggregate_
                && static_cast<std::size_t>(scopes_.rend() - scope) == collectDepth_)
                bareColumns_->emplace_back(t.sql, found->exposed + "." + c.name);
            t.type = c.type;
            t.nullable = c.nullable || found->nullableByJoin;
            t.identity = c.identity;
            return t;
        }
        if (qualifierMatched)
            throw errors::invalidColumn(columnName);
    }
    if (parts.size() >= 2)
        throw Failure(4104, "The multi-part identifier \"" + display + "\" could not be bound.",
                      FailureScope::Compile);
    throw errors::invalidColumn(columnName);
}

Typed Translator::variable(const sql::Expr &expr)
{
    if (expr.text == "DEFAULT")
        throw Failure(102, "Incorrect syntax near the keyword 'DEFAULT'.", FailureScope::Compile);
    if (expr.text.rfind("@@", 0) == 0) {
        if (auto v = environment_.systemVariable(expr.text))
            return *v;
        throw errors::notSupported(expr.spelling);
    }
    throw Failure(137, "Must declare the scalar variable \"" + expr.spelling + "\".",
                  FailureScope::Compile);
}

Typed Translator::unary(const sql::Expr &expr)
{
    if (expr.text == "NOT") {
        Typed operand = condition(*expr.args[0]);
        operand.sql = "(NOT " + operand.sql + ")";
        return operand;
    }
    Typed operand = value(*expr.args[0]);
    if (expr.text == "+")
        return operand;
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
    operand.constant = false;
    return operand;
}

void Translator::unify(Typed &left, Typed &right)
{
    TypeId l = left.type.column.id;
    TypeId r = right.type.column.id;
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
    if (op == "AND" || op == "OR") {
        Typed a = condition(*expr.args[0]);
        Typed b = condition(*expr.args[1]);
        Typed t;
        t.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
        t.type = makeType(TypeId::Bit);
        t.predicate = true;
        t.aggregate = a.aggregate || b.aggregate;
        return t;
    }
    Typed a = value(*expr.args[0]);
    Typed b = value(*expr.args[1]);
    Typed t;
    t.aggregate = a.aggregate || b.aggregate;
    t.nullable = a.nullable || b.nullable;
    t.constant = a.constant && b.constant;
    TypeId x = a.type.column.id, y = b.type.column.id;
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
    std::string left = castSql(a, isText(x) ? resultType : a.type);
    std::string right = castSql(b, isText(y) ? resultType : b.type);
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
        if (precision > 38) {
            scale = std::max(std::min(scale, 6), scale - (precision - 38));
            precision = 38;
        }
        resultType = makeType(TypeId::Decimal, 0, static_cast<std::uint8_t>(precision),
                              static_cast<std::uint8_t>(std::min(scale, precision)));
    }
    t.type = resultType;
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
        t.sql = "((" + left + " | " + right + ") - (" + left + " & " + right + "))";
    } else {
        throw errors::notSupported("operator " + op);
    }
    if (isInteger(resultType.column.id) && resultType.column.id != TypeId::BigInt
        && (op == "+" || op == "-" || op == "*")) {
        // SQLite computes in 64 bits; the server refuses results outside the type's range.
        t.sql = "tds_cast(" + t.sql + ", " + typeSpec(makeType(TypeId::BigInt)) + ", "
            + typeSpec(resultType) + ")";
    }
    if (isExactNumeric(resultType.column.id) && op != "/") {
        t.sql = "round(" + t.sql + ", " + std::to_string(resultType.column.scale) + ")";
    }
    return t;
}

Typed Translator::compare(const std::string &op, Typed left, Typed right)
{
    bool aggregate = left.aggregate || right.aggregate;
    unify(left, right);
    Typed t;
    std::string collate;
    if (isText(left.type.column.id) && isText(right.type.column.id))
        collate = " COLLATE tdsci";
    t.sql = "(" + left.sql + " " + op + " " + right.sql + collate + ")";
    t.type = makeType(TypeId::Bit);
    t.predicate = true;
    t.aggregate = aggregate;
    return t;
}

Typed Translator::in(const sql::Expr &expr)
{
    Typed subject = value(*expr.args[0]);
    Typed t;
    t.type = makeType(TypeId::Bit);
    t.predicate = true;
    std::string collate = isText(subject.type.column.id) ? " COLLATE tdsci" : "";
    if (expr.subquery) {
        std::vector<ResultColumn> columns;
        std::string sql = subquery(*expr.subquery, &columns);
        if (columns.size() != 1)
            throw Failure(116,
                          "Only one expression can be specified in the select list when the "
                          "subquery is not introduced with EXISTS.",
                          FailureScope::Compile);
        t.sql = "(" + subject.sql + collate + (expr.negated ? " NOT IN (" : " IN (") + sql + "))";
        return t;
    }
    std::string list;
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
    std::size_t i = 0;
    std::optional<Typed> operand;
    if (expr.hasOperand)
        operand = value(*expr.args[i++]);
    std::vector<std::pair<std::string, Typed>> branches;
    std::size_t end = expr.args.size() - (expr.hasElse ? 1 : 0);
    for (; i + 1 < end + 1 && i < end; i += 2) {
        std::string when = operand ? compare("=", *operand, value(*expr.args[i])).sql
                                   : condition(*expr.args[i]).sql;
        branches.emplace_back(when, value(*expr.args[i + 1]));
    }
    std::optional<Typed> otherwise;
    if (expr.hasElse)
        otherwise = value(*expr.args.back());
    bool first = true;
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

Typed Translator::cast(const sql::Expr &expr)
{
    auto target = resolveType(expr.type);
    if (!target)
        throw Failure(243, "Type " + expr.type.name + " is not a defined system type.",
                      FailureScope::Compile);
    if ((isText(target->column.id) || isBinary(target->column.id)) && !expr.type.length)
        target->column.length = 30;
    Typed v = value(*expr.args[0]);
    Typed t;
    t.type = *target;
    t.nullable = v.nullable;
    t.aggregate = v.aggregate;
    t.isNull = v.isNull;
    if (v.isNull) {
        t.sql = "NULL";
        return t;
    }
    std::string converted
        = "tds_cast(" + v.sql + ", " + typeSpec(v.type) + ", " + typeSpec(*target) + ")";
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
            text = converted;
            break;
        case 121:
        case 21:
            text = stored;
            break;
        case 120:
        case 20:
            text = "substr(" + stored + ", 1, 19)";
            break;
        case 23:
            text = "substr(" + stored + ", 1, 10)";
            break;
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
            text = "substr(" + stored + ", 12, 8)";
            break;
        default:
            throw errors::notSupported("CONVERT style " + styleExpr.text);
        }
        Typed styled;
        styled.sql = text;
        styled.type = makeType(TypeId::VarChar, 30);
        t.sql = castSql(styled, *target);
        return t;
    }
    t.sql = converted;
    return t;
}

Typed Translator::rowNumber(const sql::Expr &expr)
{
    std::string over;
    if (!expr.args.empty()) {
        std::string partition;
        for (const sql::ExprPtr &e : expr.args) {
            Typed p = value(*e);
            partition += (partition.empty() ? "" : ", ") + p.sql
                + (isText(p.type.column.id) ? " COLLATE tdsci" : "");
        }
        over += "PARTITION BY " + partition + " ";
    }
    over += "ORDER BY " + orderBy(expr.orderBy, nullptr);
    Typed t;
    t.sql = "row_number() OVER (" + over + ")";
    t.type = makeType(TypeId::BigInt);
    t.nullable = false;
    return t;
}

Typed Translator::function(const sql::Expr &expr)
{
    const std::string &name = expr.text;
    auto argc = expr.args.size();
    auto requireArgs = [&](std::size_t low, std::size_t high) {
        if (argc < low || argc > high)
            throw Failure(
                174, "The " + name + " function requires " + std::to_string(low) + " argument(s).",
                FailureScope::Compile);
    };
    auto textArgument = [&](std::size_t i) {
        Typed v = value(*expr.args[i]);
        if (!isText(v.type.column.id) && !v.isNull) {
            SqlType text = makeType(TypeId::VarChar, 8000);
            v.sql = castSql(v, text);
            v.type = text;
        }
        return v;
    };
    auto constantText = [&](std::size_t i) -> std::optional<std::string> {
        const sql::Expr &arg = *expr.args[i];
        if (arg.kind == sql::ExprKind::String)
            return arg.text;
        if (arg.kind == sql::ExprKind::Null)
            return std::nullopt;
        throw errors::notSupported(name + " with a non-constant argument");
    };

    if (isAggregateName(name)) {
        if (inAggregate_)
            throw Failure(130,
                          "Cannot perform an aggregate function on an expression containing an "
                          "aggregate or a subquery.",
                          FailureScope::Compile);
        requireArgs(1, 1);
        Typed t;
        t.aggregate = true;
        std::string distinct = expr.distinct ? "DISTINCT " : "";
        if (name == "count" || name == "count_big") {
            t.type = makeType(name == "count" ? TypeId::Int : TypeId::BigInt);
            t.nullable = false;
            if (expr.args[0]->kind == sql::ExprKind::Star) {
                t.sql = "count(*)";
            } else {
                inAggregate_ = true;
                Typed v = value(*expr.args[0]);
                inAggregate_ = false;
                t.sql = "count(" + distinct + v.sql
                    + (isText(v.type.column.id) && expr.distinct ? " COLLATE tdsci" : "") + ")";
            }
            return t;
        }
        inAggregate_ = true;
        Typed v = value(*expr.args[0]);
        inAggregate_ = false;
        TypeId id = v.type.column.id;
        if ((name == "sum" || name == "avg") && !isNumeric(id))
            throw Failure(8117,
                          "Operand data type " + typeName(id) + " is invalid for " + name
                              + " operator.",
                          FailureScope::Compile);
        t.nullable = true;
        if (name == "sum") {
            t.type = id == TypeId::BigInt ? v.type
                : isInteger(id)           ? makeType(TypeId::Int)
                : id == TypeId::Decimal   ? makeType(TypeId::Decimal, 0, 38, v.type.column.scale)
                : id == TypeId::Real      ? makeType(TypeId::Float)
                                          : v.type;
            t.sql = "sum(" + distinct + v.sql + ")";
        } else if (name == "avg") {
            if (isInteger(id)) {
                t.type = makeType(id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
                t.sql = "CAST(avg(" + distinct + v.sql + ") AS INTEGER)";
            } else {
                t.type = id == TypeId::Decimal ? makeType(
                             TypeId::Decimal, 0, 38, std::max<std::uint8_t>(6, v.type.column.scale))
                    : id == TypeId::Real ? makeType(TypeId::Float)
                                         : v.type;
                t.sql = "avg(" + distinct + v.sql + ")";
            }
        } else {
            t.type = v.type;
            std::string collate = isText(id) ? " COLLATE tdsci" : "";
            t.sql = name + "(" + distinct + v.sql + collate + ")";
        }
        return t;
    }

    if (name == "isnull") {
        requireArgs(2, 2);
        Typed a = value(*expr.args[0]);
        Typed b = value(*expr.args[1]);
        Typed t;
        t.type = a.isNull ? b.type : a.type;
        t.nullable = a.nullable && b.nullable;
        t.aggregate = a.aggregate || b.aggregate;
        t.sql = "ifnull(" + a.sql + ", " + castSql(b, t.type) + ")";
        return t;
    }
    if (name == "coalesce") {
        if (argc < 2)
            throw Failure(189, "The coalesce function requires 2 to 254 arguments.",
                          FailureScope::Compile);
        std::vector<Typed> values;
        SqlType type = makeType(TypeId::Int);
        bool first = true, nullable = true, aggregate = false;
        for (const sql::ExprPtr &e : expr.args) {
            values.push_back(value(*e));
            aggregate = aggregate || values.back().aggregate;
            if (!values.back().nullable)
                nullable = false;
            if (values.back().isNull)
                continue;
            type = first ? values.back().type : commonType(type, values.back().type);
            first = false;
        }
        std::string list;
        for (const Typed &v : values)
            list += (list.empty() ? "" : ", ") + castSql(v, type);
        Typed t;
        t.type = type;
        t.nullable = nullable;
        t.aggregate = aggregate;
        t.sql = "coalesce(" + list + ")";
        return t;
    }
    if (name == "nullif") {
        requireArgs(2, 2);
        Typed a = value(*expr.args[0]);
        Typed b = value(*expr.args[1]);
        Typed probe = compare("=", a, b);
        Typed t;
        t.type = a.type;
        t.sql = "(CASE WHEN " + probe.sql + " THEN NULL ELSE " + a.sql + " END)";
        return t;
    }
    if (name == "len") {
        requireArgs(1, 1);
        Typed v = textArgument(0);
        Typed t;
        t.type = makeType(TypeId::Int);
        t.sql = "tds_len(" + v.sql + ")";
        t.aggregate = v.aggregate;
        return t;
    }
    if (name == "datalength") {
        requireArgs(1, 1);
        Typed v = value(*expr.args[0]);
        Typed t;
        t.type = makeType(TypeId::Int);
        if (isText(v.type.column.id) && isUnicode(v.type.column.id))
            t.sql = "(2 * length(" + v.sql + "))";
        else if (isText(v.type.column.id))
            t.sql = "length(CAST(tds_cast(" + v.sql + ", " + typeSpec(v.type) + ", '"
                + encodeType(makeType(TypeId::VarBinary, kMaxLength).column) + "') AS BLOB))";
        else if (isBinary(v.type.column.id))
            t.sql = "length(" + v.sql + ")";
        else
            t.sql = std::to_string(byteLength(v.type));
        return t;
    }
    if (name == "upper" || name == "lower" || name == "ltrim" || name == "rtrim") {
        requireArgs(1, 1);
        Typed v = textArgument(0);
        std::string function = name == "upper" ? "tds_upper" : name == "lower" ? "tds_lower" : name;
        v.sql = function + "(" + v.sql + (name == "ltrim" || name == "rtrim" ? ", ' ')" : ")");
        v.constant = false;
        return v;
    }
    if (name == "substring" || name == "left" || name == "right") {
        requireArgs(name == "substring" ? 3 : 2, name == "substring" ? 3 : 2);
        Typed v = textArgument(0);
        Typed start = value(*expr.args[1]);
        Typed t;
        t.type = v.type;
        if (name == "substring") {
            Typed length = value(*expr.args[2]);
            t.sql = "tds_substring(" + v.sql + ", " + start.sql + ", " + length.sql + ")";
        } else if (name == "left") {
            t.sql = "tds_substring(" + v.sql + ", 1, " + start.sql + ")";
        } else {
            t.sql = "(CASE WHEN " + start.sql + " <= 0 THEN '' ELSE substr(" + v.sql + ", -("
                + start.sql + ")) END)";
        }
        return t;
    }
    if (name == "replicate") {
        requireArgs(2, 2);
        Typed v = textArgument(0);
        Typed count = value(*expr.args[1]);
        Typed t;
        t.type = makeType(isUnicode(v.type.column.id) ? TypeId::NVarChar : TypeId::VarChar,
                          v.type.column.length == kMaxLength
                              ? kMaxLength
                              : (isUnicode(v.type.column.id) ? 4000 : 8000));
        t.sql = "tds_replicate(" + v.sql + ", " + count.sql + ")";
        return t;
    }
    if (name == "charindex") {
        requireArgs(2, 3);
        Typed find = textArgument(0);
        Typed text = textArgument(1);
        Typed t;
        t.type = makeType(TypeId::Int);
        t.sql = "tds_charindex(" + find.sql + ", " + text.sql
            + (argc == 3 ? ", " + value(*expr.args[2]).sql : std::string()) + ")";
        return t;
    }
    if (name == "getdate" || name == "sysdatetime" || name == "current_timestamp") {
        requireArgs(0, 0);
        Typed t;
        t.type = makeType(TypeId::DateTime);
        t.nullable = false;
        t.sql = "tds_getdate()";
        return t;
    }
    if (name == "abs") {
        requireArgs(1, 1);
        Typed v = value(*expr.args[0]);
        v.sql = "abs(" + v.sql + ")";
        return v;
    }
    if (name == "floor" || name == "ceiling") {
        requireArgs(1, 1);
        Typed v = value(*expr.args[0]);
        std::string f = name == "floor" ? "floor" : "ceil";
        v.sql = isInteger(v.type.column.id) ? v.sql : f + "(" + v.sql + ")";
        if (v.type.column.id == TypeId::Decimal)
            v.type.column.scale = 0;
        return v;
    }
    if (name == "round") {
        requireArgs(2, 3);
        Typed v = value(*expr.args[0]);
        Typed digits = value(*expr.args[1]);
        if (isInteger(v.type.column.id))
            v.sql = "CAST(round(" + v.sql + ", " + digits.sql + ") AS INTEGER)";
        else
            v.sql = "round(" + v.sql + ", " + digits.sql + ")";
        return v;
    }
    if (name == "year" || name == "month" || name == "day") {
        requireArgs(1, 1);
        Typed v = value(*expr.args[0]);
        SqlType datetime = makeType(TypeId::DateTime);
        std::string d = castSql(v, datetime);
        int from = name == "year" ? 1 : name == "month" ? 6 : 9;
        int length = name == "year" ? 4 : 2;
        Typed t;
        t.type = makeType(TypeId::Int);
        t.sql = "CAST(substr(" + d + ", " + std::to_string(from) + ", " + std::to_string(length)
            + ") AS INTEGER)";
        return t;
    }
    if (name == "dateadd" || name == "datediff") {
        requireArgs(3, 3);
        const sql::Expr &partExpr = *expr.args[0];
        std::optional<DatePart> part;
        if (partExpr.kind == sql::ExprKind::Column && partExpr.parts.size() == 1)
            part = datePartNamed(partExpr.parts[0]);
        if (!part)
            throw Failure(
                155, "'" + exprDisplay(partExpr) + "' is not a recognized " + name + " option.",
                FailureScope::Compile);
        SqlType datetime = makeType(TypeId::DateTime);
        std::string partSql = quoteLiteral(partExpr.parts[0]);
        Typed t;
        if (name == "dateadd") {
            Typed amount = value(*expr.args[1]);
            Typed date = value(*expr.args[2]);
            t.type = datetime;
            t.sql = "tds_dateadd(" + partSql + ", " + castSql(amount, makeType(TypeId::BigInt))
                + ", " + castSql(date, datetime) + ")";
        } else {
            Typed from = value(*expr.args[1]);
            Typed to = value(*expr.args[2]);
            t.type = makeType(TypeId::Int);
            t.sql = "tds_datediff(" + partSql + ", " + castSql(from, datetime) + ", "
                + castSql(to, datetime) + ")";
        }
        return t;
    }
    if (name == "object_id") {
        requireArgs(1, 2);
        auto text = constantText(0);
        if (!text)
            return nullOf(makeType(TypeId::Int));
        auto parts = splitObjectName(*text);
        std::optional<std::int64_t> id;
        if (!parts.empty())
            id = environment_.objectIdOf(parts);
        return id ? constantOf(std::to_string(*id), makeType(TypeId::Int), false)
                  : nullOf(makeType(TypeId::Int));
    }
    if (name == "db_id") {
        requireArgs(0, 1);
        std::optional<std::string> text
            = argc == 0 ? std::optional<std::string>("") : constantText(0);
        auto id = text ? environment_.databaseIdOf(*text) : std::nullopt;
        return id ? constantOf(std::to_string(*id), makeType(TypeId::SmallInt))
                  : nullOf(makeType(TypeId::SmallInt));
    }
    if (name == "db_name") {
        requireArgs(0, 1);
        std::optional<int> id;
        if (argc == 1) {
            Typed arg = value(*expr.args[0]);
            if (arg.isNull)
                return nullOf(makeType(TypeId::NVarChar, 128));
            if (!arg.constant || arg.sql.find_first_not_of("-0123456789") != std::string::npos)
                throw errors::notSupported("DB_NAME with a non-constant argument");
            id = std::stoi(arg.sql);
        }
        auto dbName = environment_.databaseNameOf(id);
        return dbName ? constantOf(quoteLiteral(*dbName), makeType(TypeId::NVarChar, 128))
                      : nullOf(makeType(TypeId::NVarChar, 128));
    }
    if (name == "scope_identity") {
        requireArgs(0, 0);
        auto id = environment_.scopeIdentity();
        return id ? constantOf(std::to_string(*id) + ".0", makeType(TypeId::Decimal, 0, 38, 0))
                  : nullOf(makeType(TypeId::Decimal, 0, 38, 0));
    }
    if (name == "quotename") {
        requireArgs(1, 2);
        if (argc == 2)
            throw errors::notSupported("QUOTENAME with a quote character");
        Typed v = textArgument(0);
        Typed t;
        t.type = makeType(TypeId::NVarChar, 258);
        t.aggregate = v.aggregate;
        // Names longer than a sysname give NULL, as on the server.
        t.sql = "(CASE WHEN length(" + v.sql + ") > 128 THEN NULL ELSE '[' || replace(" + v.sql
            + ", ']', ']]') || ']' END)";
        return t;
    }
    if (name == "has_perms_by_name") {
        requireArgs(3, 3);
        auto securableClass = constantText(1);
        auto permission = constantText(2);
        Typed securable = textArgument(0);
        Typed t;
        t.type = makeType(TypeId::Int);
        t.aggregate = securable.aggregate;
        static const char *const classes[] = {"object", "database", "schema"};
        static const char *const permissions[]
            = {"select",  "insert",     "update",  "delete", "alter",
               "control", "references", "execute", "any",    "view definition"};
        const auto listed = [](const std::optional<std::string> &text, const auto &names) {
            return text && std::any_of(std::begin(names), std::end(names), [&](const char *known) {
                       return compareCaseInsensitive(*text, known) == 0;
                   });
        };
        if (!listed(securableClass, classes))
            throw errors::notSupported("HAS_PERMS_BY_NAME for securables other than objects, "
                                       "schemas and databases");
        // The one login is the server's administrator: it holds every valid permission on
        // every securable. An unknown permission gives NULL, as on the server.
        t.sql = listed(permission, permissions)
            ? "(CASE WHEN " + securable.sql + " IS NULL THEN NULL ELSE 1 END)"
            : "NULL";
        return t;
    }
    static const char *const known[]
        = {"dateadd",        "datediff",       "datepart",   "datename",
           "newid",          "replace",        "stuff",      "str",
           "patindex",       "char",           "nchar",      "ascii",
           "unicode",        "space",          "reverse",    "ident_current",
           "objectproperty", "columnproperty", "col_length", "isnumeric",
           "isdate",         "power",          "sqrt",       "sign",
           "user_name",      "suser_sname",    "host_name",  "serverproperty"};
    for (const char *k : known)
        if (name == k)
            throw errors::notSupported(name);
    throw Failure(195, "'" + expr.spelling + "' is not a recognized built-in function name.",
                  FailureScope::Compile);
}

} // namespace tdslite::engine
