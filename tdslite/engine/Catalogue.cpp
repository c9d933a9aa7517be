#include "Catalogue.h"

#include "Collations.h"
#include "Functions.h"
#include "TextCodec.h"

namespace tdslite::engine {

bool ColumnMeta::trimsTrailing() const
{
    const ColumnType &t = type.column;
    if (!ansiPaddingOff || t.length == kMaxLength || type.largeObjectSpelling)
        return false;
    return t.id == TypeId::VarChar || t.id == TypeId::VarBinary
        || (nullable && (t.id == TypeId::Char || t.id == TypeId::Binary));
}

int TableMeta::identityIndex() const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].identity)
            return static_cast<int>(i);
    return -1;
}

int TableMeta::indexOf(std::string_view column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (foldCase(columns[i].name) == foldCase(column))
            return static_cast<int>(i);
    return -1;
}

namespace catalogue {

namespace {

std::string q(const std::string &schema)
{
    return quoteIdentifier(schema) + ".";
}

struct SystemTypeRow
{
    const char *name;
    int id;
    int maxLength;
    int precision;
    int scale;
};

// The system types the engine stores, with the server's ids, lengths and precisions.
constexpr SystemTypeRow kSystemTypes[] = {
    {"image", 34, 16, 0, 0},        {"tinyint", 48, 1, 3, 0},      {"smallint", 52, 2, 5, 0},
    {"date", 40, 3, 10, 0},         {"smalldatetime", 58, 4, 16, 0}, {"smallmoney", 122, 4, 10, 4},
    {"int", 56, 4, 10, 0},          {"real", 59, 4, 24, 0},        {"money", 60, 8, 19, 4},
    {"datetime", 61, 8, 23, 3},     {"float", 62, 8, 53, 0},       {"bit", 104, 1, 1, 0},
    {"decimal", 106, 17, 38, 38},   {"numeric", 108, 17, 38, 38},  {"bigint", 127, 8, 19, 0},
    {"varbinary", 165, 8000, 0, 0}, {"varchar", 167, 8000, 0, 0},  {"binary", 173, 8000, 0, 0},
    {"char", 175, 8000, 0, 0},      {"nvarchar", 231, 8000, 0, 0}, {"nchar", 239, 8000, 0, 0},
    {"text", 35, 16, 0, 0},         {"ntext", 99, 16, 0, 0},
};

// sys.types as a subquery.
std::string systemTypes()
{
    std::string select;
    for (const SystemTypeRow &r : kSystemTypes)
        select += std::string(select.empty() ? "" : " UNION ALL ") + "SELECT '" + r.name
            + "' COLLATE tdsci AS name, " + std::to_string(r.id) + " AS system_type_id, "
            + std::to_string(r.id) + " AS user_type_id, 4 AS schema_id, "
            + std::to_string(r.maxLength) + " AS max_length, " + std::to_string(r.precision)
            + " AS precision, " + std::to_string(r.scale)
            + " AS scale, 1 AS is_nullable, 0 AS is_user_defined";
    return "(" + select + ")";
}

} // namespace

void create(Connection &connection, const std::string &schema, const std::string &databaseName,
            int databaseId)
{
    std::string s = q(schema);
    connection.execute(
        "CREATE TABLE " + s
        + "__tds_database(name TEXT NOT NULL, id INTEGER NOT NULL, created TEXT NOT NULL);"
          "CREATE TABLE "
        + s
        + "__tds_objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE tdsci UNIQUE, "
          "created TEXT NOT NULL, ident_seed INTEGER, ident_increment INTEGER, "
          "ident_current INTEGER, pk_name TEXT, ident_unused INTEGER NOT NULL DEFAULT 0);"
          "CREATE TABLE "
        + s
        + "__tds_columns(object_id INTEGER NOT NULL, colid INTEGER NOT NULL, "
          "name TEXT NOT NULL COLLATE tdsci, type_name TEXT NOT NULL, type_code TEXT NOT NULL, "
          "xtype INTEGER NOT NULL, byte_length INTEGER NOT NULL, char_length INTEGER, "
          "precision INTEGER NOT NULL, scale INTEGER NOT NULL, nullable INTEGER NOT NULL, "
          "is_identity INTEGER NOT NULL, default_sql TEXT, default_type TEXT, default_text TEXT, "
          "collation_name TEXT, ansi_padded INTEGER NOT NULL DEFAULT 1, "
          "PRIMARY KEY(object_id, colid));"
          "CREATE VIEW "
        + s
        + "__tds_syscolumns AS SELECT object_id AS id, name, xtype, byte_length AS length, "
          "colid, colid AS colorder, nullable AS isnullable, precision AS prec, scale, "
          "xtype AS usertype, CASE WHEN is_identity THEN 128 ELSE 0 END AS status "
          "FROM __tds_columns;"
          "CREATE VIEW "
        + s
        + "__tds_sysobjects AS SELECT id, name, 'U' AS xtype, 'U' AS type, 1 AS uid, "
          "created AS crdate FROM __tds_objects;"
          "CREATE VIEW "
        + s
        + "__tds_sys_tables AS SELECT name, id AS object_id, 1 AS schema_id, 'U' AS type, "
          "'USER_TABLE' AS type_desc, created AS create_date, created AS modify_date "
          "FROM __tds_objects;"
          "CREATE VIEW "
        + s
        + "__tds_sys_columns AS SELECT object_id, name, colid AS column_id, "
          "xtype AS system_type_id, xtype AS user_type_id, byte_length AS max_length, "
          "precision, scale, nullable AS is_nullable, is_identity FROM __tds_columns;"
          "CREATE VIEW "
        + s
        + "__tds_is_tables AS SELECT (SELECT name FROM __tds_database) AS TABLE_CATALOG, "
          "'dbo' AS TABLE_SCHEMA, name AS TABLE_NAME, 'BASE TABLE' AS TABLE_TYPE "
          "FROM __tds_objects;"
          "CREATE VIEW "
        + s
        + "__tds_is_columns AS SELECT (SELECT name FROM __tds_database) AS TABLE_CATALOG, "
          "'dbo' AS TABLE_SCHEMA, o.name AS TABLE_NAME, c.name AS COLUMN_NAME, "
          "c.colid AS ORDINAL_POSITION, c.default_text AS COLUMN_DEFAULT, "
          "CASE WHEN c.nullable THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, "
          "c.type_name AS DATA_TYPE, c.char_length AS CHARACTER_MAXIMUM_LENGTH, "
          "CASE WHEN c.char_length IS NULL THEN NULL WHEN c.xtype IN (35, 99) THEN -1 "
          "ELSE c.byte_length END "
          "AS CHARACTER_OCTET_LENGTH, "
          "CASE WHEN c.char_length IS NULL AND c.precision > 0 THEN c.precision END "
          "AS NUMERIC_PRECISION, "
          "CASE WHEN c.char_length IS NULL AND c.precision > 0 THEN c.scale END AS NUMERIC_SCALE "
          "FROM __tds_columns c JOIN __tds_objects o ON o.id = c.object_id;");
    Statement insert(connection, "INSERT INTO " + s + "__tds_database VALUES (?, ?, ?)");
    insert.bind(1, databaseName).bind(2, databaseId).bind(3, currentDateTime());
    insert.step();
}

void upgrade(Connection &connection, const std::string &schema)
{
    const auto addIfMissing = [&](const char *table, const char *column, const char *definition) {
        Statement find(connection,
                       std::string("SELECT 1 FROM pragma_table_info('") + table
                           + "', ?) WHERE name = ?");
        find.bind(1, schema).bind(2, std::string(column));
        if (!find.step())
            connection.execute("ALTER TABLE " + q(schema) + table + " ADD COLUMN " + column + " "
                               + definition);
    };
    addIfMissing("__tds_columns", "collation_name", "TEXT");
    addIfMissing("__tds_objects", "ident_unused", "INTEGER NOT NULL DEFAULT 0");
    addIfMissing("__tds_columns", "ansi_padded", "INTEGER NOT NULL DEFAULT 1");
}

std::optional<TableMeta> loadTable(Connection &connection, const std::string &schema,
                                   const std::string &database, const std::string &name)
{
    std::string s = q(schema);
    Statement find(connection,
                   "SELECT id, name, ident_seed, ident_increment, ident_current, "
                   "pk_name, ident_unused FROM "
                       + s + "__tds_objects WHERE name = ?");
    find.bind(1, name);
    if (!find.step())
        return std::nullopt;
    TableMeta table;
    table.database = database;
    table.schema = schema;
    table.objectId = find.integer(0);
    table.name = find.text(1);
    table.sqlName = table.name;
    table.seed = find.isNull(2) ? 1 : find.integer(2);
    table.increment = find.isNull(3) ? 1 : find.integer(3);
    if (!find.isNull(4))
        table.identityCurrent = find.integer(4);
    table.primaryKeyName = find.text(5);
    table.identityCurrentUnused = find.integer(6) != 0;

    Statement columns(connection,
                      "SELECT name, type_code, type_name, nullable, is_identity, default_sql, "
                      "default_type, default_text, collation_name, ansi_padded FROM "
                          + s + "__tds_columns WHERE object_id = ? ORDER BY colid");
    columns.bind(1, table.objectId);
    while (columns.step()) {
        ColumnMeta column;
        column.name = columns.text(0);
        column.type.column = decodeType(columns.text(1));
        column.type.numericSpelling = columns.text(2) == "numeric";
        column.type.largeObjectSpelling = columns.text(2) == "text" || columns.text(2) == "ntext";
        column.nullable = columns.integer(3) != 0;
        column.identity = columns.integer(4) != 0;
        if (!columns.isNull(5)) {
            column.defaultSql = columns.text(5);
            column.defaultType.column = decodeType(columns.text(6));
        }
        column.defaultText = columns.text(7);
        if (!columns.isNull(8))
            column.collation = columns.text(8);
        column.ansiPaddingOff = columns.integer(9) == 0;
        table.columns.push_back(std::move(column));
    }
    return table;
}

namespace {

// sys.columns, read from the catalogue table itself, so that database files made before a
// column was added here show it too. A default's constraint gets an id of its own, above every
// table's id; no column is computed; a text column without a collation of its own has the
// database's. is_ansi_padded is 1 only for a character or binary column created under SET
// ANSI_PADDING ON, as the server answers it.
std::string sysColumnsSource(const std::string &sqlSchema)
{
    return "(SELECT object_id, name, colid AS column_id, xtype AS system_type_id, "
           "xtype AS user_type_id, byte_length AS max_length, precision, scale, "
           "nullable AS is_nullable, is_identity, 0 AS is_computed, "
           "CASE WHEN default_sql IS NULL THEN 0 "
           "ELSE 1000000000 + (object_id - 245575912) * 1024 + colid END AS default_object_id, "
           "CASE WHEN xtype IN (35, 99, 167, 175, 231, 239) THEN coalesce(collation_name, '"
        + std::string(kDatabaseCollation)
        + "') END AS collation_name, "
          "CASE WHEN xtype IN (34, 35, 99, 165, 167, 173, 175, 231, 239) THEN ansi_padded "
          "ELSE 0 END AS is_ansi_padded "
          "FROM "
        + quoteIdentifier(sqlSchema) + ".__tds_columns)";
}

std::vector<ColumnMeta> sysColumnsColumns()
{
    SqlType integer = makeType(TypeId::Int);
    SqlType tinyint = makeType(TypeId::TinyInt);
    SqlType bit = makeType(TypeId::Bit);
    SqlType sysname = makeType(TypeId::NVarChar, 128);
    return {viewColumn("object_id", integer),
            viewColumn("name", sysname),
            viewColumn("column_id", integer),
            viewColumn("system_type_id", tinyint),
            viewColumn("user_type_id", integer),
            viewColumn("max_length", makeType(TypeId::SmallInt)),
            viewColumn("precision", tinyint),
            viewColumn("scale", tinyint),
            viewColumn("is_nullable", bit),
            viewColumn("is_identity", bit),
            viewColumn("is_computed", bit),
            viewColumn("default_object_id", integer),
            viewColumn("collation_name", sysname, true),
            viewColumn("is_ansi_padded", bit)};
}

} // namespace

std::optional<TableMeta> systemView(const std::string &schemaPart, const std::string &name,
                                    const std::string &sqlSchema, const std::string &database)
{
    auto is = [](const std::string &a, const char *b) { return compareCaseInsensitive(a, b) == 0; };
    auto col = [](const char *n, SqlType t, bool nullable = false) {
        ColumnMeta c;
        c.name = n;
        c.type = t;
        c.nullable = nullable;
        return c;
    };
    SqlType integer = makeType(TypeId::Int);
    SqlType smallint = makeType(TypeId::SmallInt);
    SqlType tinyint = makeType(TypeId::TinyInt);
    SqlType bit = makeType(TypeId::Bit);
    SqlType sysname = makeType(TypeId::NVarChar, 128);
    SqlType datetime = makeType(TypeId::DateTime);
    TableMeta view;
    view.database = database;
    view.schema = sqlSchema;
    view.isView = true;
    bool dboOrSys = schemaPart.empty() || is(schemaPart, "dbo") || is(schemaPart, "sys");
    if (dboOrSys && is(name, "syscolumns")) {
        view.sqlName = "__tds_syscolumns";
        view.columns
            = {col("id", integer),         col("name", sysname, true),  col("xtype", tinyint),
               col("length", smallint),    col("colid", smallint),      col("colorder", smallint),
               col("isnullable", integer), col("prec", smallint, true), col("scale", integer, true),
               col("usertype", smallint),  col("status", tinyint)};
    } else if (dboOrSys && is(name, "sysobjects")) {
        view.sqlName = "__tds_sysobjects";
        view.columns = {col("id", integer),
                        col("name", sysname),
                        col("xtype", makeType(TypeId::Char, 2)),
                        col("type", makeType(TypeId::Char, 2)),
                        col("uid", smallint),
                        col("crdate", datetime)};
    } else if (is(schemaPart, "sys") && is(name, "tables")) {
        view.sqlName = "__tds_sys_tables";
        view.columns = {col("name", sysname),
                        col("object_id", integer),
                        col("schema_id", integer),
                        col("type", makeType(TypeId::Char, 2)),
                        col("type_desc", makeType(TypeId::NVarChar, 60)),
                        col("create_date", datetime),
                        col("modify_date", datetime)};
    } else if (is(schemaPart, "sys") && is(name, "columns")) {
        view.sqlName = "__tds_sys_columns";
        view.sqlSource = sysColumnsSource(sqlSchema);
        view.columns = sysColumnsColumns();
    } else if (is(schemaPart, "sys") && is(name, "identity_columns")) {
        // The server's seed_value, increment_value and last_value are sql_variant of the
        // column's type; here they are bigint, which holds every integer identity exactly.
        // last_value is NULL until the table holds a row, and again after TRUNCATE TABLE.
        view.sqlName = "__tds_sys_identity_columns";
        view.sqlSource = "(SELECT c.*, o.ident_seed AS seed_value, "
                         "o.ident_increment AS increment_value, o.ident_current AS last_value, "
                         "0 AS is_not_for_replication FROM "
            + sysColumnsSource(sqlSchema) + " AS c JOIN " + quoteIdentifier(sqlSchema)
            + ".__tds_objects AS o ON o.id = c.object_id WHERE c.is_identity)";
        view.columns = sysColumnsColumns();
        SqlType bigint = makeType(TypeId::BigInt);
        view.columns.push_back(col("seed_value", bigint, true));
        view.columns.push_back(col("increment_value", bigint, true));
        view.columns.push_back(col("last_value", bigint, true));
        view.columns.push_back(col("is_not_for_replication", bit));
    } else if (is(schemaPart, "sys") && is(name, "types")) {
        view.sqlName = "__tds_sys_types";
        view.sqlSource = systemTypes();
        view.columns = {
            col("name", sysname),      col("system_type_id", tinyint), col("user_type_id", integer),
            col("schema_id", integer), col("max_length", smallint),    col("precision", tinyint),
            col("scale", tinyint),     col("is_nullable", bit),        col("is_user_defined", bit)};
    } else if (is(schemaPart, "sys") && is(name, "sql_expression_dependencies")) {
        // No module here can be schema-bound (CREATE VIEW and CREATE FUNCTION take no WITH
        // SCHEMABINDING), and the view lists nothing else: it is answered empty.
        view.sqlName = "__tds_sys_sql_expression_dependencies";
        view.sqlSource = "(SELECT 0 AS referencing_id, 0 AS referencing_minor_id, "
                         "0 AS referenced_id, 0 AS referenced_minor_id, "
                         "'' AS referenced_entity_name, 0 AS is_schema_bound_reference WHERE 0)";
        view.columns = {col("referencing_id", integer),
                        col("referencing_minor_id", integer),
                        col("referenced_id", integer, true),
                        col("referenced_minor_id", integer),
                        col("referenced_entity_name", sysname, true),
                        col("is_schema_bound_reference", bit)};
    } else if (is(schemaPart, "information_schema") && is(name, "tables")) {
        view.sqlName = "__tds_is_tables";
        view.columns
            = {col("TABLE_CATALOG", sysname), col("TABLE_SCHEMA", sysname),
               col("TABLE_NAME", sysname), col("TABLE_TYPE", makeType(TypeId::VarChar, 10))};
    } else if (is(schemaPart, "information_schema") && is(name, "columns")) {
        view.sqlName = "__tds_is_columns";
        view.columns = {col("TABLE_CATALOG", sysname),
                        col("TABLE_SCHEMA", sysname),
                        col("TABLE_NAME", sysname),
                        col("COLUMN_NAME", sysname),
                        col("ORDINAL_POSITION", integer),
                        col("COLUMN_DEFAULT", makeType(TypeId::NVarChar, 4000), true),
                        col("IS_NULLABLE", makeType(TypeId::VarChar, 3)),
                        col("DATA_TYPE", sysname),
                        col("CHARACTER_MAXIMUM_LENGTH", integer, true),
                        col("CHARACTER_OCTET_LENGTH", integer, true),
                        col("NUMERIC_PRECISION", tinyint, true),
                        col("NUMERIC_SCALE", integer, true)};
    } else {
        return std::nullopt;
    }
    view.name = name;
    return view;
}

std::optional<std::int64_t> objectId(Connection &connection, const std::string &schema,
                                     const std::string &name)
{
    Statement find(connection, "SELECT id FROM " + q(schema) + "__tds_objects WHERE name = ?");
    find.bind(1, name);
    if (!find.step())
        return std::nullopt;
    return find.integer(0);
}

int databaseId(Connection &connection, const std::string &schema)
{
    Statement find(connection, "SELECT id FROM " + q(schema) + "__tds_database");
    return find.step() ? static_cast<int>(find.integer(0)) : 0;
}

void addTable(Connection &connection, const TableMeta &table)
{
    std::string s = q(table.schema);
    Statement insert(
        connection,
        "INSERT INTO " + s
            + "__tds_objects(id, name, created, ident_seed, ident_increment, "
              "ident_current, pk_name) VALUES ((SELECT coalesce(max(id), 245575912) + 1 "
              "FROM "
            + s + "__tds_objects), ?, ?, ?, ?, NULL, ?)");
    insert.bind(1, table.name).bind(2, currentDateTime());
    if (table.identityIndex() >= 0)
        insert.bind(3, table.seed).bind(4, table.increment);
    else
        insert.bindNull(3).bindNull(4);
    insert.bind(5, table.primaryKeyName);
    insert.step();
    TableMeta stored = table;
    stored.objectId = *objectId(connection, table.schema, table.name);
    replaceColumns(connection, stored);
}

void removeTable(Connection &connection, const std::string &schema, std::int64_t id)
{
    std::string s = q(schema);
    Statement a(connection, "DELETE FROM " + s + "__tds_columns WHERE object_id = ?");
    a.bind(1, id);
    a.step();
    Statement b(connection, "DELETE FROM " + s + "__tds_objects WHERE id = ?");
    b.bind(1, id);
    b.step();
}

void replaceColumns(Connection &connection, const TableMeta &table)
{
    std::string s = q(table.schema);
    Statement clear(connection, "DELETE FROM " + s + "__tds_columns WHERE object_id = ?");
    clear.bind(1, table.objectId);
    clear.step();
    Statement insert(connection,
                     "INSERT INTO " + s
                         + "__tds_columns VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?)");
    int colid = 1;
    for (const ColumnMeta &c : table.columns) {
        insert.reset();
        const ColumnType &t = c.type.column;
        insert.bind(1, table.objectId).bind(2, colid++).bind(3, c.name);
        insert.bind(4, declaredTypeName(c.type)).bind(5, encodeType(t));
        insert.bind(6, systemTypeId(c.type)).bind(7, byteLength(c.type));
        if (isText(t.id) || isBinary(t.id))
            insert.bind(8, static_cast<std::int64_t>(t.length));
        else
            insert.bindNull(8);
        std::int64_t precision = t.precision;
        if (isInteger(t.id))
            precision = t.id == TypeId::TinyInt ? 3
                : t.id == TypeId::SmallInt      ? 5
                : t.id == TypeId::Int           ? 10
                : t.id == TypeId::BigInt        ? 19
                                                : 1;
        else if (t.id == TypeId::Float)
            precision = 53;
        else if (t.id == TypeId::Real)
            precision = 24;
        insert.bind(9, precision).bind(10, static_cast<std::int64_t>(t.scale));
        insert.bind(11, static_cast<std::int64_t>(c.nullable))
            .bind(12, static_cast<std::int64_t>(c.identity));
        if (c.defaultSql)
            insert.bind(13, *c.defaultSql).bind(14, encodeType(c.defaultType.column));
        else
            insert.bindNull(13).bindNull(14);
        if (c.defaultSql)
            insert.bind(15, c.defaultText);
        else
            insert.bindNull(15);
        if (c.collation.empty())
            insert.bindNull(16);
        else
            insert.bind(16, c.collation);
        insert.bind(17, static_cast<std::int64_t>(!c.ansiPaddingOff));
        insert.step();
    }
}

void setIdentityCurrent(Connection &connection, const std::string &schema, std::int64_t id,
                        std::optional<std::int64_t> current)
{
    Statement update(connection,
                     "UPDATE " + q(schema)
                         + "__tds_objects SET ident_current = ?, ident_unused = 0 WHERE id = ?");
    if (current)
        update.bind(1, *current);
    else
        update.bindNull(1);
    update.bind(2, id);
    update.step();
}

void reseedIdentity(Connection &connection, const std::string &schema, std::int64_t objectId,
                    std::int64_t value, ReseedOf table)
{
    Statement update(connection,
                     "UPDATE " + q(schema)
                         + "__tds_objects SET ident_current = ?, ident_unused = ? WHERE id = ?");
    update.bind(1, value).bind(2, std::int64_t {table == ReseedOf::UnusedTable}).bind(3, objectId);
    update.step();
}

std::string identityCurrentSql(const std::string &schema, std::int64_t objectId)
{
    return "(SELECT coalesce(ident_current, ident_seed) FROM " + q(schema)
        + "__tds_objects WHERE id = " + std::to_string(objectId) + ")";
}

void advanceIdentityCurrent(Connection &connection, const std::string &schema,
                            std::int64_t objectId, std::int64_t increment, std::int64_t value)
{
    std::string behind = increment > 0 ? "ident_current < ?" : "ident_current > ?";
    Statement update(connection,
                     "UPDATE " + q(schema)
                         + "__tds_objects SET ident_current = ? WHERE id = ? AND "
                           "(ident_current IS NULL OR "
                         + behind + ")");
    update.bind(1, value).bind(2, objectId).bind(3, value);
    update.step();
}

void lockForWrite(Connection &connection, const std::string &schema, std::int64_t id)
{
    Statement touch(connection,
                    "UPDATE " + q(schema)
                        + "__tds_objects SET ident_current = ident_current WHERE id = ?");
    touch.bind(1, id);
    touch.step();
}

std::vector<std::pair<int, std::string>> systemTypeNames()
{
    std::vector<std::pair<int, std::string>> names;
    for (const SystemTypeRow &r : kSystemTypes)
        names.emplace_back(r.id, r.name);
    return names;
}

ColumnMeta viewColumn(const char *name, SqlType type, bool nullable)
{
    ColumnMeta column;
    column.name = name;
    column.type = type;
    column.nullable = nullable;
    return column;
}

std::string columnDefinition(const ColumnMeta &column)
{
    return quoteIdentifier(column.name) + " " + storageType(column.type.column.id);
}

} // namespace catalogue

} // namespace tdslite::engine
