// SELECT: FROM with joins and derived tables, the select list, WHERE, GROUP BY and its check,
// HAVING, ORDER BY, TOP, UNION, subqueries and ROW_NUMBER() OVER.

#include "Translator.h"

#include "Collations.h"
#include "Sqlite.h"

#include "TextCodec.h"

#include <algorithm>

namespace tdslite::engine {
namespace {

// SQLite's compound operators compare as the server's do: NULLs alike, each column under its
// collation (trailing blanks ignored), EXCEPT and INTERSECT keeping each distinct row once.
const char *setOperatorSql(sql::SetOperator op)
{
    switch (op) {
    case sql::SetOperator::UnionAll:
        return " UNION ALL ";
    case sql::SetOperator::Except:
        return " EXCEPT ";
    case sql::SetOperator::Intersect:
        return " INTERSECT ";
    case sql::SetOperator::Union:
        break;
    }
    return " UNION ";
}

// SQLite compares the rows of a compound under the collations of its first query's columns, and
// an expression has none: text columns get the collation the server would compare them under.
std::string underFirstCollations(const std::string &firstSql,
                                 const std::vector<ResultColumn> &columns)
{
    std::string items;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = "\"c" + std::to_string(i + 1) + "\"";
        items += (items.empty() ? "" : ", ") + name;
        // Only text columns take a COLLATE clause, and the collation comes from the first query's
        // item (set by selectCore), so a later query's collation never decides; for columns (text,
        // int) the list is "c1" COLLATE … AS "c1", "c2" AS "c2".
        if (isText(columns[i].type.column.id))
            items += collateClause(columns[i].collation);
        items += " AS " + name;
    }
    return "SELECT " + items + " FROM (" + firstSql + ")";
}

// Flattens a tree of ANDs left to right, so a AND (b AND c) gives [a, b, c]; any other node, OR
// included, is kept whole. The pointers point into expr, which must outlive terms.
void splitConjuncts(const sql::Expr &expr, std::vector<const sql::Expr *> &terms)
{
    if (expr.kind == sql::ExprKind::Binary_ && expr.text == "AND") {
        splitConjuncts(*expr.args[0], terms);
        splitConjuncts(*expr.args[1], terms);
    } else {
        terms.push_back(&expr);
    }
}

// A name for a column a join side adds to its own: `base`, lengthened until none of the side's
// columns (quoted SQLite identifiers) has it.
std::string freeColumnName(std::string base, const std::vector<std::string> &taken)
{
    // The taken names are quoted SQLite identifiers, so the candidate is quoted before the
    // case-folded comparison; if "tds_key1" is taken, the next try is tds_key1_.
    auto isTaken = [&](const std::string &name) {
        const std::string quoted = foldCase(quoteIdentifier(name));
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string &column) { return foldCase(column) == quoted; });
    };
    while (isTaken(base))
        base += '_';
    return quoteIdentifier(base);
}

} // namespace

// Without a compound operator the one SELECT takes its ORDER BY itself; otherwise each part is
// translated with no ordering and the ordering is applied to the whole compound at the end.
TranslatedQuery Translator::query(const sql::Select &select)
{
    if (!select.unionWith)
        return selectCore(select, &select.orderBy);
    // Item offsets and item SQL describe a single SELECT; a compound clears them so that fullJoin
    // never edits its items in place.
    TranslatedQuery result = selectCore(select, nullptr);
    const std::string firstSql = result.sql;
    result.sql.clear();
    result.itemSqls.clear();
    result.itemsStart = std::string::npos;
    // Only UNION ALL keeps every row without comparing them; any other operator in the chain makes
    // the first query carry the collations.
    bool comparesRows = false;
    const sql::Select *part = &select;
    // Each part's setOperator joins it to the part that follows; column types are widened with
    // commonType and nullability is ORed, while names and collations stay the first query's.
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
        comparesRows = comparesRows || part->setOperator != sql::SetOperator::UnionAll;
        result.sql += setOperatorSql(part->setOperator);
        result.sql += next.sql;
        part = part->unionWith.get();
    }
    // Only the first query is wrapped, because SQLite takes the compound's collations from its
    // first query's columns.
    result.sql
        = (comparesRows ? underFirstCollations(firstSql, result.columns) : firstSql) + result.sql;
    if (!select.orderBy.empty()) {
        std::string order;
        for (const sql::OrderItem &item : select.orderBy) {
            std::string key;
            // Keys are written as 1-based positions: with ORDER BY name DESC and name the second
            // column, the key is "2 DESC". A name is looked up among the first query's column
            // names, and the last match wins.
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

// Each source gets a fresh alias t<N> from a counter shared by the whole translation, so aliases
// never repeat, even across nested queries.
std::string Translator::tableSource(const sql::TableSource &source, bool nullableByJoin)
{
    Binding b;
    b.sqlAlias = "t" + std::to_string(nextAlias_++);
    b.nullableByJoin = nullableByJoin;
    std::string sql;
    if (source.derived) {
        std::vector<ResultColumn> columns;
        // The derived query is translated with an empty scope pushed above the current one, which
        // is popped once the translation is done.
        scopes_.emplace_back();
        std::string inner;
        {
            TranslatedQuery q = query(*source.derived);
            inner = q.sql;
            columns = q.columns;
            b.derived = std::move(q);
        }
        scopes_.pop_back();
        b.table.name = source.alias;
        // The derived query names its items "c1", "c2", …, so each column is exposed under its own
        // name but read through that position. An unnamed item, such as an unaliased expression,
        // fails with its 1-based position.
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
        // Table function arguments are translated in the current scope before this source's
        // binding is added, so they cannot read this source.
        if (source.isFunction) {
            std::vector<Typed> arguments;
            for (const sql::ExprPtr &argument : source.arguments)
                arguments.push_back(value(*argument));
            b.table = environment_.resolveTableFunction(source.name, arguments);
        } else {
            b.table = environment_.resolveTable(source.name);
        }
        for (const ColumnMeta &c : b.table.columns)
            b.sqlColumns.push_back(quoteIdentifier(c.name));
        sql = (b.table.sqlSource.empty() ? b.table.sqlReference() : b.table.sqlSource) + " AS "
            + b.sqlAlias;
    }
    // Exposed names are compared case-insensitively within one FROM scope only; a derived table's
    // exposed name is its alias.
    b.exposed = source.alias.empty() ? b.table.name : source.alias;
    for (const Binding &other : scopes_.back())
        if (foldCase(other.exposed) == foldCase(b.exposed))
            throw Failure(
                1013,
                "The objects \"" + other.exposed + "\" and \"" + b.exposed
                    + "\" in the FROM clause have the same exposed names. Use correlation "
                      "names to distinguish them.",
                FailureScope::Compile);
    // Binding order matters: fullJoin finds its two sides at positions 0 and 1 of this scope.
    scopes_.back().push_back(std::move(b));
    return sql;
}

// SQLite answers a FULL JOIN by nested loops, building no automatic index for either operand,
// so two large sides cost the product of their sizes. Written instead as the left side LEFT JOIN
// the right, followed by the right side's rows that found no partner (the right side LEFT JOIN
// the left, keeping rows where the left side's marker is NULL), each side materialized once so
// that SQLite indexes it for the lookups. The rows are the server's: each left row with each of
// its matches or with NULLs, each unmatched right row with NULLs; a NULL key matches nothing and
// duplicates multiply. SQLite indexes columns only, so each equality between an expression of
// one side and one of the other is computed into a column of each side first.
std::string Translator::fullJoin(const sql::TableSource &leftSource, const sql::JoinedTable &join)
{
    // The left side is bound first, so in this fresh scope index 0 is the left side and index 1
    // the right; both may become NULL-extended.
    const std::string froms[2] = {tableSource(leftSource, true), tableSource(join.table, true)};
    const std::size_t depth = scopes_.size();
    auto side = [&](std::size_t i) -> Binding & { return scopes_[depth - 1][i]; };
    // Copies are taken before bindToItems rewrites the bindings, so the materialized sides and the
    // final rebinding use the sides' original aliases and column names.
    const std::string aliases[2] = {side(0).sqlAlias, side(1).sqlAlias};
    const std::vector<std::string> columns[2] = {side(0).sqlColumns, side(1).sqlColumns};

    // A side that is one SELECT gets its keys as items of its own, written over its items' SQL:
    // SQLite estimates the rows of a query over a grouped one as very few, and then prefers
    // nested loops to an automatic index.
    auto ownItems = [&](std::size_t i) {
        // True only for a derived table that is a single SELECT; a base table, table function or
        // compound has no item offset.
        const std::optional<TranslatedQuery> &derived = side(i).derived;
        return derived && derived->itemsStart != std::string::npos;
    };
    // With items on, a key expression is translated over the side's item SQL instead of its output
    // columns, so the key can be inserted among that SELECT's own items; false restores the
    // original alias and columns.
    auto bindToItems = [&](bool items) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (!ownItems(i))
                continue;
            Binding &b = side(i);
            b.sqlAlias = items ? std::string() : aliases[i];
            b.sqlColumns = columns[i];
            if (items)
                for (std::size_t c = 0; c < b.sqlColumns.size(); ++c)
                    b.sqlColumns[c] = "(" + b.derived->itemSqls[c] + ")";
        }
    };
    // Which side an expression reads: 0 or 1 for one side only, -1 for both or neither.
    auto sideRead = [&](const sql::Expr &expr, Typed &translated) {
        // referenced_ gathers the bindings that the translation reads; it is reset even when value
        // throws, so no later translation writes into this local vector after it is gone.
        std::vector<const Binding *> read;
        referenced_ = &read;
        referenceDepth_ = depth;
        try {
            translated = value(expr);
        } catch (...) {
            referenced_ = nullptr;
            throw;
        }
        referenced_ = nullptr;
        const bool left = std::find(read.begin(), read.end(), &side(0)) != read.end();
        const bool right = std::find(read.begin(), read.end(), &side(1)) != read.end();
        // For example, a.x + 1 gives 0, a.x + b.y gives -1 and a constant gives -1.
        return left == right ? -1 : left ? 0 : 1;
    };

    // Key and marker columns are added next to every column of both sides, so their names must
    // avoid all of them.
    std::vector<std::string> taken = columns[0];
    taken.insert(taken.end(), columns[1].begin(), columns[1].end());
    std::vector<const sql::Expr *> terms;
    splitConjuncts(*join.on, terms);
    std::vector<std::string> keyNames;
    std::vector<std::string> keys[2];
    std::string on;
    for (const sql::Expr *term : terms) {
        std::string termSql;
        int first = -1, second = -1;
        Typed operands[2];
        // Only equalities are key candidates, and only these are translated with the sides bound
        // to their items.
        if (term->kind == sql::ExprKind::Compare && term->text == "=") {
            bindToItems(true);
            first = sideRead(*term->args[0], operands[0]);
            second = sideRead(*term->args[1], operands[1]);
            bindToItems(false);
        }
        // For a.id = b.id, a's operand becomes tds_key1 of side 0 and b's of side 1; written as
        // b.id = a.id, first is 1, so compared.left still lands on side 1. Any other term, such as
        // a one-sided filter or an OR, is translated over the output columns and kept in ON as it
        // is.
        if (first >= 0 && second >= 0 && first != second) {
            const ComparedOperands compared
                = comparedOperands(term->text, operands[0], operands[1]);
            // Without affinity on either side (+x has none): SQLite builds no automatic index on
            // a column whose affinity differs from the comparison's.
            keys[first].push_back("+(" + compared.left + ")");
            keys[second].push_back("+(" + compared.right + ")");
            keyNames.push_back(
                freeColumnName("tds_key" + std::to_string(keyNames.size() + 1), taken));
            taken.push_back(keyNames.back());
            termSql = "(" + aliases[0] + "." + keyNames.back() + " = " + aliases[1] + "."
                + keyNames.back() + compared.collate + ")";
        } else {
            termSql = condition(*term).sql;
        }
        on += (on.empty() ? "" : " AND ") + termSql;
    }

    // Every materialized row carries the constant 1, so after the LEFT JOIN a NULL marker means
    // that no left row matched, even where the left side's own columns hold NULLs.
    const std::string present = freeColumnName("tds_present", taken);
    const std::string sideNames[2]
        = {quoteIdentifier("tds_side_" + aliases[0]), quoteIdentifier("tds_side_" + aliases[1])};
    // Produces WITH "tds_side_t1" AS MATERIALIZED (…), "tds_side_t2" AS MATERIALIZED (…);
    // MATERIALIZED makes SQLite compute each side once and not inline it into both branches.
    std::string with = "WITH ";
    for (std::size_t i = 0; i < 2; ++i) {
        std::string added = "1 AS " + present;
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            added += ", " + keys[i][k] + " AS " + keyNames[k];
        std::string body;
        if (ownItems(i)) {
            // First among the items: SQLite's automatic index takes as keys only the columns
            // among a table's first 63, and a wide side would leave all but one key out.
            body = side(i).derived->sql;
            // Inserted right after "SELECT " or "SELECT DISTINCT ", so the marker and keys come
            // before the side's own "c1", "c2", … items.
            body.insert(side(i).derived->itemsStart, added + ", ");
        } else {
            // Any other side is copied column by column under its own quoted names, which the ON
            // terms translated by condition still read.
            body = "SELECT " + added;
            for (const std::string &column : columns[i])
                body += ", " + aliases[i] + "." + column + " AS " + column;
            body += " FROM " + froms[i];
        }
        with += (i ? ", " : "") + sideNames[i] + " AS MATERIALIZED (" + body + ")";
    }

    // Both branches list the columns by position, left side first; with left columns a and b and
    // right column x, the first reads t1.a, t1.b, t2.x AS "c1"–"c3" and the second reads NULL,
    // NULL, t2.x.
    std::string bothSides, rightOnly;
    int index = 1;
    for (std::size_t i = 0; i < 2; ++i)
        for (const std::string &column : columns[i]) {
            const std::string name = "\"c" + std::to_string(index++) + "\"";
            const std::string read = aliases[i] + "." + column;
            bothSides += (bothSides.empty() ? "" : ", ") + read + " AS " + name;
            rightOnly += (rightOnly.empty() ? "" : ", ") + (i ? read : "NULL");
        }
    // The second branch reuses the same ON text, which is valid because both branches bind the
    // same aliases to the same sides.
    const std::string sql = with + " SELECT " + bothSides + " FROM " + sideNames[0] + " AS "
        + aliases[0] + " LEFT JOIN " + sideNames[1] + " AS " + aliases[1] + " ON " + on
        + " UNION ALL SELECT " + rightOnly + " FROM " + sideNames[1] + " AS " + aliases[1]
        + " LEFT JOIN " + sideNames[0] + " AS " + aliases[0] + " ON " + on + " WHERE " + aliases[0]
        + "." + present + " IS NULL";

    // Afterwards both sides read through one new alias and the union's positional columns, so the
    // select list, WHERE and ORDER BY see the joined rows.
    const std::string joined = "t" + std::to_string(nextAlias_++);
    index = 1;
    for (std::size_t i = 0; i < 2; ++i) {
        side(i).sqlAlias = joined;
        for (std::string &column : side(i).sqlColumns)
            column = "\"c" + std::to_string(index++) + "\"";
    }
    return "(" + sql + ") AS " + joined;
}

// Each SELECT has its own scope: FROM is bound first, so that the select list, WHERE, GROUP BY and
// HAVING can resolve names against it, and the scope is popped at the end. Compound parts pass no
// order.
TranslatedQuery Translator::selectCore(const sql::Select &select,
                                       const std::vector<sql::OrderItem> *order)
{
    scopes_.emplace_back();
    std::string from;
    // The rewrite is used only when the FULL JOIN is the sole join; with more joins it is handed
    // to SQLite as a FULL JOIN.
    if (select.from && select.joins.size() == 1 && select.joins[0].type == sql::JoinType::Full) {
        from = " FROM " + fullJoin(*select.from, select.joins[0]);
    } else if (select.from) {
        from = " FROM " + tableSource(*select.from, false);
        for (const sql::JoinedTable &join : select.joins) {
            bool rightSideNullable
                = join.type == sql::JoinType::Left || join.type == sql::JoinType::Full;
            // A right or full join can NULL-extend every source bound so far, so all of them are
            // marked nullable.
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

    // groupSqls keeps the plain SQL of each group expression so that select items can be matched
    // textually. The GROUP BY key itself adds the collation for text and tds_binary_key for binary
    // values.
    std::vector<std::string> groupSqls;
    std::string group;
    for (const sql::ExprPtr &e : select.groupBy) {
        Typed t = value(*e);
        groupSqls.push_back(t.sql);
        if (isText(t.type.column.id))
            t.sql += collateClause(t.collation);
        if (isBinary(t.type.column.id))
            t.sql = "tds_binary_key(" + t.sql + ")";
        group += (group.empty() ? "" : ", ") + t.sql;
    }
    // Items can hold nested queries that collect their own bare columns, so the outer collector is
    // saved and restored before the grouping check.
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
        // Items are named "c1", "c2", … by 1-based position; columns and itemSqls grow in
        // parallel.
        int index = static_cast<int>(result.columns.size()) + 1;
        items += (items.empty() ? "" : ", ") + sql + " AS \"c" + std::to_string(index) + "\"";
        result.columns.push_back(ResultColumn {name, type, nullable, identity});
        result.itemSqls.push_back(sql);
    };
    for (const sql::SelectItem &item : select.items) {
        // An unqualified * expands every binding in FROM order; a qualified one matches the
        // exposed name by its last part. Every expanded column counts as bare for the grouping
        // check.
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
        // If the whole item's SQL equals a group expression, for example a+b under GROUP BY a+b,
        // the columns it reads are not counted as bare.
        Typed t = value(*item.expr);
        bareColumns_ = nullptr;
        if (std::find(groupSqls.begin(), groupSqls.end(), t.sql) == groupSqls.end())
            bare.insert(bare.end(), itemColumns.begin(), itemColumns.end());
        anyAggregate = anyAggregate || t.aggregate;
        std::string name = item.alias;
        bool identity = t.identity;
        // Only a plain column reference gets an implicit name, its last part; other unaliased
        // items stay unnamed.
        if (name.empty() && item.expr->kind == sql::ExprKind::Column)
            name = item.expr->parts.back();
        if (!item.alias.empty())
            aliases.emplace_back(item.alias, static_cast<int>(result.columns.size()) + 1);
        addItem(t.sql, name, t.type, t.nullable, identity);
        result.columns.back().collation = t.collation;
    }

    std::string sql = "SELECT ";
    if (select.distinct)
        sql += "DISTINCT ";
    // The offset just after SELECT [DISTINCT] is where fullJoin inserts its key columns.
    result.itemsStart = sql.size();
    sql += items;
    sql += from;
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
    // The check applies when the query is grouped or aggregated: SELECT a, COUNT(*) FROM t without
    // GROUP BY fails with 8120 on a.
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
    // TOP becomes LIMIT, but only for a constant integer count.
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

// Integer keys count as positions only when aliases are given (an ORDER BY of a select list);
// under ROW_NUMBER an integer is translated as a value. A single-part name matching a select-list
// alias reads that item's column; anything else is translated, with text under its collation.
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
                    key += collateClause(t.collation);
            }
        }
        out += (out.empty() ? "" : ", ") + key + (item.descending ? " DESC" : "");
    }
    return out;
}

// The translation includes any compound operators, and the result columns are handed back only
// when asked for.
std::string Translator::subquery(const sql::Select &select, std::vector<ResultColumn> *columns)
{
    TranslatedQuery q = query(select);
    if (columns)
        *columns = q.columns;
    return q.sql;
}

// Text partition keys are compared under tdsci, not under their own collation; the row number is a
// non-null BigInt.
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

} // namespace tdslite::engine
