/*
 * Records each table's index definitions in two catalogue tables in the table's schema and turns
 * each definition into SQLite objects. Every non-primary-key index gets a plain SQLite index.
 * Unique kinds also get BEFORE INSERT and BEFORE UPDATE triggers that call tds_duplicate_key, or
 * on insert with IGNORE_DUP_KEY call tds_duplicate_ignored and skip the row. load reads the
 * catalogue, add writes rows then installs, remove uninstalls then deletes rows, and reinstallAll
 * rebuilds the objects from the stored rows. When the SQLite table holds the primary key itself,
 * insertConflictClause supplies the insert check instead of a trigger, and systemView exposes the
 * catalogue as sys.* views built from subqueries.
 */
#include "IndexCatalogue.h"

#include "sql/Lexer.h"

namespace tdslite::engine::indexes {

namespace {

// Returns the quoted schema followed by a dot, so a table name appended to it becomes
// schema-qualified.
std::string q(const std::string &schema)
{
    return quoteIdentifier(schema) + ".";
}

// Both tables are created in one execute call, so that call must accept several statements. The
// primary keys allow one row per (object, index) and one per (object, index, key ordinal), and
// names use the tdsci collation.
void ensureTables(Connection &connection, const std::string &schema)
{
    std::string s = q(schema);
    connection.execute("CREATE TABLE IF NOT EXISTS " + s
                       + "__tds_indexes(object_id INTEGER NOT NULL, index_id INTEGER NOT NULL, "
                         "name TEXT NOT NULL COLLATE tdsci, kind INTEGER NOT NULL, "
                         "ignore_dup_key INTEGER NOT NULL, filter_definition TEXT, "
                         "filter_sql TEXT, PRIMARY KEY(object_id, index_id));"
                         "CREATE TABLE IF NOT EXISTS "
                       + s
                       + "__tds_index_columns(object_id INTEGER NOT NULL, "
                         "index_id INTEGER NOT NULL, key_ordinal INTEGER NOT NULL, "
                         "column_name TEXT NOT NULL COLLATE tdsci, is_descending INTEGER NOT NULL, "
                         "PRIMARY KEY(object_id, index_id, key_ordinal))");
}

// Only __tds_indexes is looked up, and callers take its presence to mean both catalogue tables
// exist, since ensureTables always creates them together.
bool tablesExist(Connection &connection, const std::string &schema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + q(schema)
                       + "sqlite_master WHERE type = 'table' AND name = '__tds_indexes'");
    return find.step();
}

// True when the SQLite table itself has the key as its PRIMARY KEY (a key declared in CREATE
// TABLE): SQLite then enforces it and an INSERT reports the key through its ON CONFLICT clause.
bool storedAsPrimaryKey(Connection &connection, const TableMeta &table, const IndexMeta &index)
{
    if (index.kind != sql::IndexKind::PrimaryKey)
        return false;
    // Column 5 of table_info is the column's position in the table's PRIMARY KEY, or 0 if it is
    // not part of it. Any such column counts; the columns are not compared with the index's keys.
    Statement info(connection,
                   "PRAGMA " + quoteIdentifier(table.schema) + ".table_info("
                       + quoteIdentifier(table.sqlName) + ")");
    while (info.step())
        if (info.integer(5) > 0)
            return true;
    return false;
}

// Builds a name unique per table and index, e.g. suffix "ix", object 5, index 2 gives
// "__tds_ix_5_2". uninstall relies on this to find the same objects again.
std::string objectName(const IndexMeta &index, std::int64_t objectId, const char *suffix)
{
    return "__tds_" + std::string(suffix) + "_" + std::to_string(objectId) + "_"
        + std::to_string(index.indexId);
}

// The start of the server's error for a duplicate key, before the key itself.
std::pair<int, std::string> duplicateError(const TableMeta &table, const IndexMeta &index)
{
    // The object is named with the dbo prefix and the table's name, whatever table.schema holds.
    std::string object = "dbo." + table.name;
    // A unique index reports 2601. PRIMARY KEY and UNIQUE constraints report 2627, with the
    // constraint kind spelled out.
    if (index.kind == sql::IndexKind::UniqueIndex)
        return {2601,
                "Cannot insert duplicate key row in object '" + object + "' with unique index '"
                    + index.name + "'. The duplicate key value is"};
    std::string kind = index.kind == sql::IndexKind::PrimaryKey ? "PRIMARY KEY" : "UNIQUE KEY";
    return {2627,
            "Violation of " + kind + " constraint '" + index.name
                + "'. Cannot insert duplicate key in object '" + object
                + "'. The duplicate key value is"};
}

// For keys a and b this builds keyList "a, b", keyMatch "a IS NEW.a AND b IS NEW.b" and newKeys ",
// NEW.a, NEW.b", all with quoted names. IS treats two NULLs as equal, so rows with NULL keys also
// count as duplicates.
void install(Connection &connection, const TableMeta &table, const IndexMeta &index)
{
    std::string s = q(table.schema);
    std::string target = quoteIdentifier(table.sqlName);
    std::string keyList, keyMatch, newKeys;
    for (const sql::IndexKey &k : index.keys) {
        std::string column = quoteIdentifier(k.column);
        keyList += (keyList.empty() ? "" : ", ") + column;
        keyMatch += (keyMatch.empty() ? "" : " AND ") + column + " IS NEW." + column;
        newKeys += ", NEW." + column;
    }
    // A primary key gets no separate SQLite index.
    if (index.kind != sql::IndexKind::PrimaryKey)
        connection.execute("CREATE INDEX " + s
                           + quoteIdentifier(objectName(index, table.objectId, "ix")) + " ON "
                           + target + " (" + keyList + ")");
    // Non-unique indexes need no triggers.
    if (!index.unique())
        return;
    std::string tableFilter, rowFilter;
    // A filtered index only conflicts when both sides pass the filter. tableFilter limits the
    // existing rows searched. rowFilter runs the filter on the new row through a one-row subquery
    // whose columns take the table's column names, so unqualified names in filterSql resolve to
    // NEW values.
    if (!index.filterSql.empty()) {
        tableFilter = " AND (" + index.filterSql + ")";
        std::string row;
        for (const ColumnMeta &c : table.columns)
            row += (row.empty() ? "" : ", ") + std::string("NEW.") + quoteIdentifier(c.name)
                + " AS " + quoteIdentifier(c.name);
        rowFilter
            = " AND EXISTS (SELECT 1 FROM (SELECT " + row + ") WHERE " + index.filterSql + ")";
    }
    auto [number, text] = duplicateError(table, index);
    // The error number, the message prefix and the new row's key values go to tds_duplicate_key,
    // which fails the statement.
    std::string fail = "SELECT tds_duplicate_key(" + std::to_string(number) + ", "
        + quoteLiteral(text) + newKeys + ");";
    // With IGNORE_DUP_KEY an insert records the drop and RAISE(IGNORE) skips the row without an
    // error. Updates always use fail.
    std::string onInsert
        = index.ignoreDupKey ? "SELECT tds_duplicate_ignored(); SELECT RAISE(IGNORE);" : fail;
    // When SQLite enforces the key itself, an insert trigger is not created, and
    // insertConflictClause reports the conflict instead.
    if (!storedAsPrimaryKey(connection, table, index))
        connection.execute(
            "CREATE TRIGGER " + s + quoteIdentifier(objectName(index, table.objectId, "uq_insert"))
            + " BEFORE INSERT ON " + target + " FOR EACH ROW WHEN EXISTS (SELECT 1 FROM " + target
            + " WHERE " + keyMatch + tableFilter + ")" + rowFilter + " BEGIN " + onInsert + " END");
    // rowid <> OLD.rowid excludes the row being updated; without it, any update that keeps the key
    // would match its own row and fail.
    connection.execute("CREATE TRIGGER " + s
                       + quoteIdentifier(objectName(index, table.objectId, "uq_update"))
                       + " BEFORE UPDATE ON " + target + " FOR EACH ROW WHEN EXISTS (SELECT 1 FROM "
                       + target + " WHERE rowid <> OLD.rowid AND " + keyMatch + tableFilter + ")"
                       + rowFilter + " BEGIN " + fail + " END");
}

// Every possible object is dropped with IF EXISTS, so names that install never created (a primary
// key's index, a non-unique index's triggers, a skipped insert trigger) are harmless.
void uninstall(Connection &connection, const TableMeta &table, const IndexMeta &index)
{
    std::string s = q(table.schema);
    connection.execute("DROP INDEX IF EXISTS " + s
                       + quoteIdentifier(objectName(index, table.objectId, "ix")));
    for (const char *trigger : {"uq_insert", "uq_update"})
        connection.execute("DROP TRIGGER IF EXISTS " + s
                           + quoteIdentifier(objectName(index, table.objectId, trigger)));
}

} // namespace

// Returns no indexes when the schema has no catalogue yet. Rows come in index_id order, and
// clustered is derived only from index_id 1.
std::vector<IndexMeta> load(Connection &connection, const TableMeta &table)
{
    std::vector<IndexMeta> result;
    if (!tablesExist(connection, table.schema))
        return result;
    std::string s = q(table.schema);
    Statement find(
        connection,
        "SELECT index_id, name, kind, ignore_dup_key, filter_definition, filter_sql FROM " + s
            + "__tds_indexes WHERE object_id = ? ORDER BY index_id");
    find.bind(1, table.objectId);
    while (find.step()) {
        IndexMeta index;
        index.indexId = find.integer(0);
        index.name = find.text(1);
        index.kind = static_cast<sql::IndexKind>(find.integer(2));
        index.clustered = index.indexId == 1;
        index.ignoreDupKey = find.integer(3) != 0;
        // A NULL filter_definition marks an unfiltered index, matching how add stores an empty
        // filterSql.
        if (!find.isNull(4)) {
            index.filterDefinition = find.text(4);
            index.filterSql = find.text(5);
        }
        result.push_back(std::move(index));
    }
    // Key columns are read in a second pass, one query per index, in key_ordinal order.
    for (IndexMeta &index : result) {
        Statement keys(connection,
                       "SELECT column_name, is_descending FROM " + s
                           + "__tds_index_columns WHERE object_id = ? AND index_id = ? "
                             "ORDER BY key_ordinal");
        keys.bind(1, table.objectId).bind(2, index.indexId);
        while (keys.step())
            index.keys.push_back({keys.text(0), keys.integer(1) != 0});
    }
    return result;
}

// Assigns the index id through the reference, so the caller sees it, then stores the definition
// and creates its SQLite objects.
void add(Connection &connection, const TableMeta &table, IndexMeta &index)
{
    ensureTables(connection, table.schema);
    std::string s = q(table.schema);
    if (index.clustered) {
        index.indexId = 1;
    } else {
        // The two-argument max is SQLite's scalar max, so ids start at 2 even without a clustered
        // index. With no rows, coalesce gives 1 and the result is 2. With ids 1, 2 and 5, the
        // result is 6.
        Statement next(connection,
                       "SELECT max(coalesce(max(index_id), 1), 1) + 1 FROM " + s
                           + "__tds_indexes WHERE object_id = ?");
        next.bind(1, table.objectId);
        next.step();
        index.indexId = next.integer(0);
    }
    Statement insert(connection, "INSERT INTO " + s + "__tds_indexes VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, table.objectId).bind(2, index.indexId).bind(3, index.name);
    insert.bind(4, static_cast<std::int64_t>(index.kind))
        .bind(5, static_cast<std::int64_t>(index.ignoreDupKey));
    // Filter columns are stored as NULL when the index has no filter.
    if (index.filterSql.empty())
        insert.bindNull(6).bindNull(7);
    else
        insert.bind(6, index.filterDefinition).bind(7, index.filterSql);
    insert.step();
    Statement column(connection, "INSERT INTO " + s + "__tds_index_columns VALUES (?, ?, ?, ?, ?)");
    // Key ordinals are numbered from 1 in the order of index.keys.
    std::int64_t ordinal = 1;
    for (const sql::IndexKey &k : index.keys) {
        // reset lets the one prepared statement be rebound and run again for each key.
        column.reset();
        column.bind(1, table.objectId).bind(2, index.indexId).bind(3, ordinal++);
        column.bind(4, k.column).bind(5, static_cast<std::int64_t>(k.descending));
        column.step();
    }
    install(connection, table, index);
}

// The SQLite objects are dropped before the catalogue rows, since their names come from the index
// passed in, not from the catalogue.
void remove(Connection &connection, const TableMeta &table, const IndexMeta &index)
{
    uninstall(connection, table, index);
    std::string s = q(table.schema);
    for (const char *from : {"__tds_indexes", "__tds_index_columns"}) {
        Statement erase(connection,
                        "DELETE FROM " + s + from + " WHERE object_id = ? AND index_id = ?");
        erase.bind(1, table.objectId).bind(2, index.indexId);
        erase.step();
    }
}

// load returns a full list before any row is deleted, so deleting during the loop does not affect
// which indexes are visited.
void removeAll(Connection &connection, const TableMeta &table)
{
    for (const IndexMeta &index : load(connection, table))
        remove(connection, table, index);
}

// Drops and recreates each index's SQLite objects from the stored definitions, leaving the
// catalogue rows as they are.
void reinstallAll(Connection &connection, const TableMeta &table)
{
    for (const IndexMeta &index : load(connection, table)) {
        uninstall(connection, table, index);
        install(connection, table, index);
    }
}

// Only a primary key that SQLite itself enforces gets a clause, and the first such index ends the
// search. On conflict, the DO UPDATE runs tds_duplicate_key with the incoming key values to raise
// the server's error. Returns an empty string when there is no such index.
std::string insertConflictClause(Connection &connection, const TableMeta &table)
{
    for (const IndexMeta &index : load(connection, table)) {
        if (!storedAsPrimaryKey(connection, table, index))
            continue;
        std::string target, keys;
        for (const sql::IndexKey &k : index.keys) {
            target += (target.empty() ? "" : ", ") + quoteIdentifier(k.column);
            keys += ", excluded." + quoteIdentifier(k.column);
        }
        auto [number, text] = duplicateError(table, index);
        return " ON CONFLICT (" + target + ") DO UPDATE SET "
            + quoteIdentifier(index.keys[0].column) + " = tds_duplicate_key("
            + std::to_string(number) + ", " + quoteLiteral(text) + keys + ")";
    }
    return "";
}

// Groups the rows (only those passing the filter, for a filtered index) by the key and returns one
// group with more than one row. Keys 1 and NULL are shown as "(1, <NULL>)". There is no ORDER BY,
// so SQLite decides which duplicate is returned.
std::optional<std::string> firstDuplicate(Connection &connection, const TableMeta &table,
                                          const IndexMeta &index)
{
    std::string keyList;
    for (const sql::IndexKey &k : index.keys)
        keyList += (keyList.empty() ? "" : ", ") + quoteIdentifier(k.column);
    Statement find(connection,
                   "SELECT " + keyList + " FROM " + table.sqlReference()
                       + (index.filterSql.empty() ? "" : " WHERE " + index.filterSql) + " GROUP BY "
                       + keyList + " HAVING count(*) > 1 LIMIT 1");
    if (!find.step())
        return std::nullopt;
    std::string key;
    for (int i = 0; i < static_cast<int>(index.keys.size()); ++i)
        key += (i == 0 ? "" : ", ") + (find.isNull(i) ? std::string("<NULL>") : find.text(i));
    return "(" + key + ")";
}

// Answers only for the sys schema and five view names, returning nullopt otherwise. The view's
// rows come from a subquery in sqlSource, and its column types are in columns.
std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database, const ServerVersion &version)
{
    if (!sql::equalsIgnoreCase(schemaPart, "sys"))
        return std::nullopt;
    bool indexesView = sql::equalsIgnoreCase(name, "indexes");
    bool constraintsView = sql::equalsIgnoreCase(name, "key_constraints");
    bool statsView = sql::equalsIgnoreCase(name, "stats");
    bool statsColumnsView = sql::equalsIgnoreCase(name, "stats_columns");
    if (!indexesView && !constraintsView && !statsView && !statsColumnsView
        && !sql::equalsIgnoreCase(name, "index_columns"))
        return std::nullopt;
    auto col = [](const char *n, SqlType t, bool nullable = false) {
        ColumnMeta c;
        c.name = n;
        c.type = t;
        c.nullable = nullable;
        return c;
    };
    SqlType integer = makeType(TypeId::Int);
    SqlType tinyint = makeType(TypeId::TinyInt);
    SqlType bit = makeType(TypeId::Bit);
    std::string s = q(sqlSchema);
    // Without a catalogue, each view except sys.indexes uses a subquery with the same column names
    // that yields no rows (WHERE 0).
    bool recorded = tablesExist(connection, sqlSchema);
    TableMeta view;
    view.database = database;
    view.schema = sqlSchema;
    view.isView = true;
    view.name = name;
    if (indexesView) {
        view.sqlName = "__tds_sys_indexes";
        // Every table is a heap (index 0) unless a clustered index holds its rows (index 1).
        std::string heaps = "SELECT id AS object_id, NULL AS name, 0 AS index_id, 0 AS type, "
                            "'HEAP' AS type_desc, 0 AS is_unique, 0 AS is_primary_key, "
                            "0 AS is_unique_constraint, 0 AS ignore_dup_key, 0 AS has_filter, "
                            "NULL AS filter_definition, 0 AS is_disabled FROM "
            + s + "__tds_objects o";
        // Without a catalogue, sys.indexes still lists one heap row per object in __tds_objects.
        if (!recorded) {
            view.sqlSource = "(" + heaps + ")";
        } else {
            // A table loses its heap row when index 1 is recorded for it. is_unique is any nonzero
            // kind, is_primary_key is kind 3 and is_unique_constraint is kind 2, using the stored
            // sql::IndexKind numbers. type is 1 for clustered and 2 otherwise.
            view.sqlSource = "(" + heaps + " WHERE NOT EXISTS (SELECT 1 FROM " + s
                + "__tds_indexes i WHERE i.object_id = o.id AND i.index_id = 1) "
                  "UNION ALL SELECT object_id, name, index_id, "
                  "CASE WHEN index_id = 1 THEN 1 ELSE 2 END, "
                  "CASE WHEN index_id = 1 THEN 'CLUSTERED' ELSE 'NONCLUSTERED' END, "
                  "kind <> 0, kind = 3, kind = 2, ignore_dup_key, filter_definition IS NOT NULL, "
                  "filter_definition, 0 FROM "
                + s + "__tds_indexes)";
        }
        view.columns = {col("object_id", integer),
                        col("name", makeType(TypeId::NVarChar, 128), true),
                        col("index_id", integer),
                        col("type", tinyint),
                        col("type_desc", makeType(TypeId::NVarChar, 60)),
                        col("is_unique", bit),
                        col("is_primary_key", bit),
                        col("is_unique_constraint", bit),
                        col("ignore_dup_key", bit),
                        col("has_filter", bit),
                        col("filter_definition", makeType(TypeId::NVarChar, kMaxLength), true),
                        col("is_disabled", bit)};
        // Before filtered indexes the view has neither column: naming one fails with 207.
        if (!version.hasFilteredIndexes())
            std::erase_if(view.columns, [](const ColumnMeta &c) {
                return c.name == "has_filter" || c.name == "filter_definition";
            });
    } else if (constraintsView) {
        // A key constraint is an object of its own, with an id above every table's and apart
        // from the ids of column defaults.
        view.sqlName = "__tds_sys_key_constraints";
        // Only kinds 2 and 3 are listed. For table object_id 245575913 and index 2, the constraint
        // id is 1700000000 + 1 * 1024 + 2 = 1700001026.
        view.sqlSource = recorded
            ? "(SELECT name, 1700000000 + (object_id - 245575912) * 1024 + index_id AS object_id, "
              "1 AS schema_id, object_id AS parent_object_id, "
              "CASE kind WHEN 3 THEN 'PK' ELSE 'UQ' END AS type, "
              "CASE kind WHEN 3 THEN 'PRIMARY_KEY_CONSTRAINT' ELSE 'UNIQUE_CONSTRAINT' END "
              "AS type_desc, index_id AS unique_index_id FROM "
                + s + "__tds_indexes WHERE kind IN (2, 3))"
            : "(SELECT '' AS name, 0 AS object_id, 0 AS schema_id, 0 AS parent_object_id, "
              "'' AS type, '' AS type_desc, 0 AS unique_index_id WHERE 0)";
        view.columns = {col("name", makeType(TypeId::NVarChar, 128)),
                        col("object_id", integer),
                        col("schema_id", integer),
                        col("parent_object_id", integer),
                        col("type", makeType(TypeId::Char, 2)),
                        col("type_desc", makeType(TypeId::NVarChar, 60)),
                        col("unique_index_id", integer)};
    } else if (statsView) {
        // There is no CREATE STATISTICS: every statistics object is an index's own, with the
        // index's id and name, as the server keeps one for each index.
        view.sqlName = "__tds_sys_stats";
        // stats_id equals index_id and both created flags are 0, so every row reads as an index's
        // own statistics.
        view.sqlSource = recorded
            ? "(SELECT object_id, name, index_id AS stats_id, 0 AS auto_created, "
              "0 AS user_created, 0 AS no_recompute, filter_definition IS NOT NULL AS has_filter, "
              "filter_definition FROM "
                + s + "__tds_indexes)"
            : "(SELECT 0 AS object_id, '' AS name, 0 AS stats_id, 0 AS auto_created, "
              "0 AS user_created, 0 AS no_recompute, 0 AS has_filter, NULL AS filter_definition "
              "WHERE 0)";
        view.columns = {col("object_id", integer),
                        col("name", makeType(TypeId::NVarChar, 128)),
                        col("stats_id", integer),
                        col("auto_created", bit),
                        col("user_created", bit),
                        col("no_recompute", bit),
                        col("has_filter", bit),
                        col("filter_definition", makeType(TypeId::NVarChar, kMaxLength), true)};
    } else if (statsColumnsView) {
        view.sqlName = "__tds_sys_stats_columns";
        // column_id is looked up in __tds_columns by object and column name, and is NULL when no
        // column matches.
        view.sqlSource = recorded
            ? "(SELECT ic.object_id, ic.index_id AS stats_id, ic.key_ordinal AS stats_column_id, "
              "(SELECT c.colid FROM "
                + s
                + "__tds_columns c WHERE c.object_id = ic.object_id AND c.name = ic.column_name) "
                  "AS column_id FROM "
                + s + "__tds_index_columns ic)"
            : "(SELECT 0 AS object_id, 0 AS stats_id, 0 AS stats_column_id, 0 AS column_id "
              "WHERE 0)";
        view.columns = {col("object_id", integer), col("stats_id", integer),
                        col("stats_column_id", integer), col("column_id", integer)};
    } else {
        view.sqlName = "__tds_sys_index_columns";
        // index_column_id repeats key_ordinal, and no column is ever reported as included.
        view.sqlSource = recorded
            ? "(SELECT ic.object_id, ic.index_id, ic.key_ordinal AS index_column_id, "
              "(SELECT c.colid FROM "
                + s
                + "__tds_columns c WHERE c.object_id = ic.object_id AND c.name = ic.column_name) "
                  "AS column_id, ic.key_ordinal, 0 AS is_included_column, "
                  "ic.is_descending AS is_descending_key FROM "
                + s + "__tds_index_columns ic)"
            : "(SELECT 0 AS object_id, 0 AS index_id, 0 AS index_column_id, 0 AS column_id, "
              "0 AS key_ordinal, 0 AS is_included_column, 0 AS is_descending_key WHERE 0)";
        view.columns = {col("object_id", integer),       col("index_id", integer),
                        col("index_column_id", integer), col("column_id", integer),
                        col("key_ordinal", tinyint),     col("is_included_column", bit),
                        col("is_descending_key", bit)};
    }
    // The view carries the requested name as given, so it keeps the caller's spelling.
    return view;
}

} // namespace tdslite::engine::indexes
