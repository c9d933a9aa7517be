#include "ConstraintCatalogue.h"

#include "sql/Lexer.h"

#include <cstdio>

namespace tdslite::engine::constraints {

namespace {

std::string q(const std::string &schema)
{
    return quoteIdentifier(schema) + ".";
}

void ensureTables(Connection &connection, const std::string &schema)
{
    std::string s = q(schema);
    connection.execute(
        "CREATE TABLE IF NOT EXISTS " + s
        + "__tds_constraints(object_id INTEGER PRIMARY KEY, parent_object_id INTEGER NOT NULL, "
          "type TEXT NOT NULL, name TEXT NOT NULL COLLATE tdsci, referenced_object_id INTEGER, "
          "key_index_id INTEGER, is_disabled INTEGER NOT NULL, is_not_trusted INTEGER NOT NULL, "
          "is_system_named INTEGER NOT NULL, parent_column TEXT COLLATE tdsci, definition TEXT, "
          "check_sql TEXT);"
          "CREATE TABLE IF NOT EXISTS "
        + s
        + "__tds_constraint_columns(constraint_id INTEGER NOT NULL, ordinal INTEGER NOT NULL, "
          "column_name TEXT NOT NULL COLLATE tdsci, referenced_column_name TEXT COLLATE tdsci, "
          "PRIMARY KEY(constraint_id, ordinal))");
}

bool tablesExist(Connection &connection, const std::string &schema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + q(schema)
                       + "sqlite_master WHERE type = 'table' AND name = '__tds_constraints'");
    return find.step();
}

std::vector<ConstraintMeta> load(Connection &connection, const std::string &schema,
                                 const char *where, std::int64_t objectId)
{
    std::vector<ConstraintMeta> result;
    if (!tablesExist(connection, schema))
        return result;
    std::string s = q(schema);
    Statement find(connection,
                   "SELECT object_id, type, name, parent_object_id, referenced_object_id, "
                   "is_disabled, is_not_trusted, is_system_named, parent_column, definition, "
                   "check_sql FROM "
                       + s + "__tds_constraints WHERE " + where + " ORDER BY object_id");
    find.bind(1, objectId);
    while (find.step()) {
        ConstraintMeta c;
        c.objectId = find.integer(0);
        c.kind = find.text(1) == "F" ? Kind::ForeignKey : Kind::Check;
        c.name = find.text(2);
        c.parentObjectId = find.integer(3);
        c.referencedObjectId = find.isNull(4) ? 0 : find.integer(4);
        c.disabled = find.integer(5) != 0;
        c.notTrusted = find.integer(6) != 0;
        c.systemNamed = find.integer(7) != 0;
        c.column = find.isNull(8) ? "" : find.text(8);
        c.definition = find.isNull(9) ? "" : find.text(9);
        c.checkSql = find.isNull(10) ? "" : find.text(10);
        result.push_back(std::move(c));
    }
    Statement columns(connection,
                      "SELECT column_name, referenced_column_name FROM " + s
                          + "__tds_constraint_columns WHERE constraint_id = ? ORDER BY ordinal");
    for (ConstraintMeta &c : result) {
        columns.reset();
        columns.bind(1, c.objectId);
        while (columns.step()) {
            c.columns.push_back(columns.text(0));
            if (!columns.isNull(1))
                c.referencedColumns.push_back(columns.text(1));
        }
    }
    return result;
}

// The first `count` characters of a UTF-8 name.
std::string leading(const std::string &name, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < name.size(); ++end) {
        auto byte = static_cast<unsigned char>(name[end]);
        if ((byte & 0xC0) != 0x80 && characters++ == count)
            break;
    }
    return name.substr(0, end);
}

std::string generatedName(const TableMeta &table, const ConstraintMeta &constraint)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08llX",
                  static_cast<unsigned long long>(constraint.objectId & 0xFFFFFFFF));
    std::string column
        = constraint.kind == Kind::ForeignKey ? constraint.columns.front() : constraint.column;
    return std::string(constraint.kind == Kind::ForeignKey ? "FK__" : "CK__")
        + leading(table.name, 9) + "__" + (column.empty() ? "" : leading(column, 5) + "__") + hex;
}

// ---- the stored form of a CHECK condition ------------------------------------------------

enum Precedence { OrLevel = 1, AndLevel, NotLevel, CompareLevel, AddLevel, MultiplyLevel, Atom };

struct Written
{
    std::string text;
    int precedence = Atom;
};

Written written(const sql::Expr &e);

std::string operand(const sql::Expr &e, int precedence)
{
    Written w = written(e);
    return w.precedence < precedence ? "(" + w.text + ")" : w.text;
}

std::string literal(const sql::Expr &e)
{
    std::string quoted;
    for (char c : e.text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return (e.unicode ? "N'" : "'") + quoted + "'";
}

std::string joined(const std::vector<std::string> &parts, const std::string &separator)
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

Written written(const sql::Expr &e)
{
    using sql::ExprKind;
    switch (e.kind) {
    case ExprKind::Null:
        return {"NULL"};
    case ExprKind::Integer:
    case ExprKind::Decimal:
    case ExprKind::Float:
        return {"(" + e.text + ")"};
    case ExprKind::String:
        return {literal(e)};
    case ExprKind::Binary:
        return {"0x" + e.text};
    case ExprKind::Column:
        return {"[" + e.parts.back() + "]"};
    case ExprKind::Unary:
        if (e.text == "NOT")
            return {"NOT " + operand(*e.args[0], NotLevel), NotLevel};
        if (e.text == "-"
            && (e.args[0]->kind == ExprKind::Integer || e.args[0]->kind == ExprKind::Decimal
                || e.args[0]->kind == ExprKind::Float))
            return {"(-" + e.args[0]->text + ")"};
        return {e.text + operand(*e.args[0], Atom)};
    case ExprKind::Binary_: {
        if (e.text == "AND" || e.text == "OR") {
            int level = e.text == "AND" ? AndLevel : OrLevel;
            // Both are associative: a chain needs no parentheses on either side.
            return {operand(*e.args[0], level) + " " + e.text + " " + operand(*e.args[1], level),
                    level};
        }
        int level = e.text == "+" || e.text == "-" ? AddLevel : MultiplyLevel;
        return {operand(*e.args[0], level) + e.text + operand(*e.args[1], level + 1), level};
    }
    case ExprKind::Compare:
        return {operand(*e.args[0], AddLevel) + e.text + operand(*e.args[1], AddLevel),
                CompareLevel};
    case ExprKind::IsNull:
        return {operand(*e.args[0], AddLevel) + (e.negated ? " IS NOT NULL" : " IS NULL"),
                CompareLevel};
    case ExprKind::Like: {
        std::string text = operand(*e.args[0], AddLevel) + " like " + operand(*e.args[1], AddLevel);
        if (e.args.size() > 2)
            text += " escape " + operand(*e.args[2], AddLevel);
        return e.negated ? Written {"NOT " + text, NotLevel} : Written {text, CompareLevel};
    }
    case ExprKind::In: {
        // The server keeps a list as comparisons joined by OR, the last item first.
        std::string value = operand(*e.args[0], AddLevel);
        std::vector<std::string> items;
        for (std::size_t i = e.args.size() - 1; i >= 1; --i)
            items.push_back(value + (e.negated ? "<>" : "=") + operand(*e.args[i], AddLevel));
        return {joined(items, e.negated ? " AND " : " OR "), e.negated ? AndLevel : OrLevel};
    }
    case ExprKind::Between: {
        std::string value = operand(*e.args[0], AddLevel);
        if (e.negated)
            return {value + "<" + operand(*e.args[1], AddLevel) + " OR " + value + ">"
                        + operand(*e.args[2], AddLevel),
                    OrLevel};
        return {value + ">=" + operand(*e.args[1], AddLevel) + " AND " + value
                    + "<=" + operand(*e.args[2], AddLevel),
                AndLevel};
    }
    case ExprKind::Function: {
        std::vector<std::string> arguments;
        for (const sql::ExprPtr &a : e.args)
            arguments.push_back(written(*a).text);
        return {e.text + "(" + joined(arguments, ",") + ")"};
    }
    case ExprKind::Case: {
        std::string text = "CASE";
        std::size_t i = 0;
        if (e.hasOperand)
            text += " " + written(*e.args[i++]).text;
        std::size_t end = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i + 1 < end; i += 2)
            text += " WHEN " + written(*e.args[i]).text + " THEN " + written(*e.args[i + 1]).text;
        if (e.hasElse)
            text += " ELSE " + written(*e.args.back()).text;
        return {text + " END"};
    }
    case ExprKind::Cast: {
        // The server keeps CAST as CONVERT with the style 0 it implies, and brackets the type's
        // name: CAST(x AS varchar(10)) is CONVERT([varchar](10),[x],0).
        const std::string type
            = "[" + e.type.name + "]" + e.type.display().substr(e.type.name.size());
        const std::string value = written(*e.args[0]).text;
        const bool cast = sql::equalsIgnoreCase(e.spelling, "cast")
            || sql::equalsIgnoreCase(e.spelling, "try_cast");
        if (cast && e.tryConversion)
            return {"TRY_CAST(" + value + " AS " + type + ")"};
        std::string style = cast ? ",0" : "";
        if (!cast && e.args.size() > 1)
            style = "," + written(*e.args[1]).text;
        return {(e.tryConversion ? "TRY_CONVERT(" : "CONVERT(") + type + "," + value + style + ")"};
    }
    case ExprKind::Collate:
        return {operand(*e.args[0], Atom) + " COLLATE " + e.text};
    default:
        return {e.spelling};
    }
}

// The empty form of a view over catalogue tables a database does not have yet.
std::string emptySource(const std::vector<ColumnMeta> &columns)
{
    std::string items;
    for (const ColumnMeta &c : columns)
        items += (items.empty() ? "" : ", ") + std::string("NULL AS ") + quoteIdentifier(c.name);
    return "(SELECT " + items + " WHERE 0)";
}

} // namespace

std::vector<ConstraintMeta> ofTable(Connection &connection, const std::string &schema,
                                    std::int64_t objectId)
{
    return load(connection, schema, "parent_object_id = ?", objectId);
}

std::vector<ConstraintMeta> referencing(Connection &connection, const std::string &schema,
                                        std::int64_t objectId)
{
    return load(connection, schema, "type = 'F' AND referenced_object_id = ?", objectId);
}

bool nameTaken(Connection &connection, const std::string &schema, const std::string &name)
{
    std::string s = q(schema);
    std::string sql = "SELECT 1 FROM " + s + "__tds_objects WHERE name = ?1";
    if (tablesExist(connection, schema))
        sql += " UNION ALL SELECT 1 FROM " + s + "__tds_constraints WHERE name = ?1";
    Statement indexes(connection,
                      "SELECT 1 FROM " + s
                          + "sqlite_master WHERE type = 'table' AND name = '__tds_indexes'");
    if (indexes.step())
        sql += " UNION ALL SELECT 1 FROM " + s + "__tds_indexes WHERE kind IN (2, 3) AND name = ?1";
    Statement find(connection, sql);
    find.bind(1, name);
    return find.step();
}

void identify(Connection &connection, const TableMeta &table, ConstraintMeta &constraint)
{
    constraint.objectId = 1610612736;
    if (tablesExist(connection, table.schema)) {
        Statement next(connection,
                       "SELECT coalesce(max(object_id) + 1, 1610612736) FROM " + q(table.schema)
                           + "__tds_constraints");
        next.step();
        constraint.objectId = next.integer(0);
    }
    constraint.parentObjectId = table.objectId;
    constraint.systemNamed = constraint.name.empty();
    if (constraint.systemNamed)
        constraint.name = generatedName(table, constraint);
}

void add(Connection &connection, const TableMeta &table, const ConstraintMeta &constraint)
{
    ensureTables(connection, table.schema);
    std::string s = q(table.schema);
    Statement insert(connection,
                     "INSERT INTO " + s
                         + "__tds_constraints VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, constraint.objectId).bind(2, table.objectId);
    insert.bind(3, std::string(constraint.kind == Kind::ForeignKey ? "F" : "C"));
    insert.bind(4, constraint.name);
    if (constraint.kind == Kind::ForeignKey)
        insert.bind(5, constraint.referencedObjectId);
    else
        insert.bindNull(5);
    insert.bind(6, static_cast<std::int64_t>(constraint.disabled));
    insert.bind(7, static_cast<std::int64_t>(constraint.notTrusted));
    insert.bind(8, static_cast<std::int64_t>(constraint.systemNamed));
    if (constraint.column.empty())
        insert.bindNull(9);
    else
        insert.bind(9, constraint.column);
    if (constraint.kind == Kind::Check)
        insert.bind(10, constraint.definition).bind(11, constraint.checkSql);
    else
        insert.bindNull(10).bindNull(11);
    insert.step();
    Statement column(connection,
                     "INSERT INTO " + s + "__tds_constraint_columns VALUES (?, ?, ?, ?)");
    for (std::size_t i = 0; i < constraint.columns.size(); ++i) {
        column.reset();
        column.bind(1, constraint.objectId).bind(2, static_cast<std::int64_t>(i + 1));
        column.bind(3, constraint.columns[i]);
        if (i < constraint.referencedColumns.size())
            column.bind(4, constraint.referencedColumns[i]);
        else
            column.bindNull(4);
        column.step();
    }
}

void setState(Connection &connection, const std::string &schema, std::int64_t objectId,
              bool disabled, bool notTrusted)
{
    Statement update(connection,
                     "UPDATE " + q(schema)
                         + "__tds_constraints SET is_disabled = ?, is_not_trusted = ? "
                           "WHERE object_id = ?");
    update.bind(1, static_cast<std::int64_t>(disabled))
        .bind(2, static_cast<std::int64_t>(notTrusted))
        .bind(3, objectId);
    update.step();
}

void remove(Connection &connection, const std::string &schema, std::int64_t objectId)
{
    std::string s = q(schema);
    Statement columns(connection,
                      "DELETE FROM " + s + "__tds_constraint_columns WHERE constraint_id = ?");
    columns.bind(1, objectId);
    columns.step();
    Statement constraint(connection, "DELETE FROM " + s + "__tds_constraints WHERE object_id = ?");
    constraint.bind(1, objectId);
    constraint.step();
}

void removeAll(Connection &connection, const std::string &schema, std::int64_t tableObjectId)
{
    for (const ConstraintMeta &c : ofTable(connection, schema, tableObjectId))
        remove(connection, schema, c.objectId);
}

std::string definitionText(const sql::Expr &condition)
{
    return "(" + written(condition).text + ")";
}

std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database)
{
    if (!sql::equalsIgnoreCase(schemaPart, "sys"))
        return std::nullopt;
    bool foreignKeys = sql::equalsIgnoreCase(name, "foreign_keys");
    bool keyColumns = sql::equalsIgnoreCase(name, "foreign_key_columns");
    if (!foreignKeys && !keyColumns && !sql::equalsIgnoreCase(name, "check_constraints"))
        return std::nullopt;
    using catalogue::viewColumn;
    SqlType integer = makeType(TypeId::Int);
    SqlType tinyint = makeType(TypeId::TinyInt);
    SqlType bit = makeType(TypeId::Bit);
    SqlType sysname = makeType(TypeId::NVarChar, 128);
    SqlType description = makeType(TypeId::NVarChar, 60);
    std::string s = q(sqlSchema);
    // A column's id by its name, as sys.columns numbers it.
    auto columnId = [&](const char *object, const char *column) {
        return "(SELECT colid FROM " + s + "__tds_columns WHERE object_id = " + object
            + " AND name = " + column + ")";
    };
    TableMeta view;
    view.database = database;
    view.schema = sqlSchema;
    view.isView = true;
    view.name = name;
    // The columns every object's view starts with, as sys.objects has them.
    const std::vector<ColumnMeta> objectColumns = {viewColumn("name", sysname),
                                                   viewColumn("object_id", integer),
                                                   viewColumn("principal_id", integer, true),
                                                   viewColumn("schema_id", integer),
                                                   viewColumn("parent_object_id", integer),
                                                   viewColumn("type", makeType(TypeId::Char, 2)),
                                                   viewColumn("type_desc", description)};
    if (foreignKeys) {
        view.sqlName = "__tds_sys_foreign_keys";
        view.columns = objectColumns;
        view.columns.insert(
            view.columns.end(),
            {viewColumn("referenced_object_id", integer), viewColumn("is_disabled", bit),
             viewColumn("is_not_for_replication", bit), viewColumn("is_not_trusted", bit),
             viewColumn("delete_referential_action", tinyint),
             viewColumn("delete_referential_action_desc", description),
             viewColumn("update_referential_action", tinyint),
             viewColumn("update_referential_action_desc", description),
             viewColumn("is_system_named", bit)});
        view.sqlSource = "(SELECT name, object_id, NULL AS principal_id, 1 AS schema_id, "
                         "parent_object_id, 'F' AS type, 'FOREIGN_KEY_CONSTRAINT' AS type_desc, "
                         "referenced_object_id, is_disabled, 0 AS is_not_for_replication, "
                         "is_not_trusted, 0 AS delete_referential_action, "
                         "'NO_ACTION' AS delete_referential_action_desc, "
                         "0 AS update_referential_action, "
                         "'NO_ACTION' AS update_referential_action_desc, is_system_named FROM "
            + s + "__tds_constraints WHERE type = 'F')";
    } else if (keyColumns) {
        view.sqlName = "__tds_sys_foreign_key_columns";
        view.columns = {viewColumn("constraint_object_id", integer),
                        viewColumn("constraint_column_id", integer),
                        viewColumn("parent_object_id", integer),
                        viewColumn("parent_column_id", integer),
                        viewColumn("referenced_object_id", integer),
                        viewColumn("referenced_column_id", integer)};
        view.sqlSource = "(SELECT k.object_id AS constraint_object_id, "
                         "c.ordinal AS constraint_column_id, k.parent_object_id, "
            + columnId("k.parent_object_id", "c.column_name")
            + " AS parent_column_id, k.referenced_object_id, "
            + columnId("k.referenced_object_id", "c.referenced_column_name")
            + " AS referenced_column_id FROM " + s + "__tds_constraint_columns c JOIN " + s
            + "__tds_constraints k ON k.object_id = c.constraint_id WHERE k.type = 'F')";
    } else {
        view.sqlName = "__tds_sys_check_constraints";
        view.columns = objectColumns;
        view.columns.insert(
            view.columns.end(),
            {viewColumn("is_disabled", bit), viewColumn("is_not_for_replication", bit),
             viewColumn("is_not_trusted", bit), viewColumn("parent_column_id", integer),
             viewColumn("definition", makeType(TypeId::NVarChar, kMaxLength), true),
             viewColumn("uses_database_collation", bit), viewColumn("is_system_named", bit)});
        view.sqlSource = "(SELECT name, object_id, NULL AS principal_id, 1 AS schema_id, "
                         "parent_object_id, 'C' AS type, 'CHECK_CONSTRAINT' AS type_desc, "
                         "is_disabled, 0 AS is_not_for_replication, is_not_trusted, "
                         "coalesce("
            + columnId("parent_object_id", "parent_column")
            + ", 0) AS parent_column_id, definition, 0 AS uses_database_collation, "
              "is_system_named FROM "
            + s + "__tds_constraints WHERE type = 'C')";
    }
    if (!tablesExist(connection, sqlSchema))
        view.sqlSource = emptySource(view.columns);
    return view;
}

} // namespace tdslite::engine::constraints
