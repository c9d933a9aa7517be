#include "TriggerCatalogue.h"

#include "Functions.h"

#include "sql/Lexer.h"

namespace tdslite::engine::triggers {

namespace {

// Trigger ids lie above those of tables, column defaults and key constraints.
constexpr std::int64_t kFirstTriggerId = 1'900'000'001;

std::string q(const std::string &schema)
{
    return quoteIdentifier(schema) + ".";
}

bool tableExists(Connection &connection, const std::string &schema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + q(schema)
                       + "sqlite_master WHERE type = 'table' AND name = '__tds_triggers'");
    return find.step();
}

void ensureTable(Connection &connection, const std::string &schema)
{
    connection.execute(
        "CREATE TABLE IF NOT EXISTS " + q(schema)
        + "__tds_triggers(id INTEGER PRIMARY KEY, "
          "name TEXT NOT NULL COLLATE tdsci UNIQUE, parent_id INTEGER NOT NULL, "
          "on_insert INTEGER NOT NULL, on_update INTEGER NOT NULL, "
          "on_delete INTEGER NOT NULL, is_disabled INTEGER NOT NULL, "
          "created TEXT NOT NULL, modified TEXT NOT NULL, definition TEXT NOT NULL)");
}

const char *kColumns
    = "id, name, parent_id, on_insert, on_update, on_delete, is_disabled, definition";

TriggerMeta fromRow(const Statement &row)
{
    TriggerMeta t;
    t.objectId = row.integer(0);
    t.name = row.text(1);
    t.parentId = row.integer(2);
    t.onInsert = row.integer(3) != 0;
    t.onUpdate = row.integer(4) != 0;
    t.onDelete = row.integer(5) != 0;
    t.disabled = row.integer(6) != 0;
    t.definition = row.text(7);
    return t;
}

void run(Connection &connection, const std::string &sql, std::int64_t id)
{
    Statement s(connection, sql);
    s.bind(1, id);
    s.step();
}

std::string pseudoTableName(const char *which, int level)
{
    return "__tds_" + std::string(which) + "_" + std::to_string(level);
}

std::string captureTriggerName(int level)
{
    return "__tds_capture_" + std::to_string(level);
}

TableMeta pseudoTable(const TableMeta &table, const char *which, int level)
{
    TableMeta pseudo;
    pseudo.database = table.database;
    pseudo.schema = "temp";
    pseudo.objectId = table.objectId;
    pseudo.name = which;
    pseudo.sqlName = pseudoTableName(which, level);
    pseudo.isView = true;
    pseudo.columns = table.columns;
    return pseudo;
}

} // namespace

bool TriggerMeta::firesOn(Event event) const
{
    return event == Event::Insert ? onInsert : event == Event::Update ? onUpdate : onDelete;
}

std::optional<TriggerMeta> find(Connection &connection, const std::string &schema,
                                const std::string &name)
{
    if (!tableExists(connection, schema))
        return std::nullopt;
    Statement s(connection,
                std::string("SELECT ") + kColumns + " FROM " + q(schema)
                    + "__tds_triggers WHERE name = ?");
    s.bind(1, name);
    if (!s.step())
        return std::nullopt;
    return fromRow(s);
}

std::vector<TriggerMeta> ofTable(Connection &connection, const std::string &schema,
                                 std::int64_t parentId)
{
    std::vector<TriggerMeta> found;
    if (!tableExists(connection, schema))
        return found;
    Statement s(connection,
                std::string("SELECT ") + kColumns + " FROM " + q(schema)
                    + "__tds_triggers WHERE parent_id = ? ORDER BY id");
    s.bind(1, parentId);
    while (s.step())
        found.push_back(fromRow(s));
    return found;
}

void add(Connection &connection, const std::string &schema, TriggerMeta &trigger)
{
    ensureTable(connection, schema);
    std::string now = currentDateTime();
    Statement insert(connection,
                     "INSERT INTO " + q(schema)
                         + "__tds_triggers VALUES ((SELECT coalesce(max(id) + 1, "
                         + std::to_string(kFirstTriggerId) + ") FROM " + q(schema)
                         + "__tds_triggers), ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    insert.bind(1, trigger.name).bind(2, trigger.parentId);
    insert.bind(3, std::int64_t {trigger.onInsert}).bind(4, std::int64_t {trigger.onUpdate});
    insert.bind(5, std::int64_t {trigger.onDelete}).bind(6, std::int64_t {trigger.disabled});
    insert.bind(7, now).bind(8, now).bind(9, trigger.definition);
    insert.step();
    trigger.objectId = insert.integer(0);
    insert.step();
}

void remove(Connection &connection, const std::string &schema, std::int64_t objectId)
{
    run(connection, "DELETE FROM " + q(schema) + "__tds_triggers WHERE id = ?", objectId);
}

void removeAll(Connection &connection, const std::string &schema, std::int64_t parentId)
{
    if (tableExists(connection, schema))
        run(connection, "DELETE FROM " + q(schema) + "__tds_triggers WHERE parent_id = ?",
            parentId);
}

void setDisabled(Connection &connection, const std::string &schema, std::int64_t objectId,
                 bool disabled)
{
    Statement s(connection,
                "UPDATE " + q(schema)
                    + "__tds_triggers SET is_disabled = ?, modified = ? WHERE id = ?");
    s.bind(1, std::int64_t {disabled}).bind(2, currentDateTime()).bind(3, objectId);
    s.step();
}

std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database)
{
    if (!sql::equalsIgnoreCase(schemaPart, "sys") || !sql::equalsIgnoreCase(name, "triggers"))
        return std::nullopt;
    SqlType integer = makeType(TypeId::Int);
    SqlType bit = makeType(TypeId::Bit);
    SqlType datetime = makeType(TypeId::DateTime);
    SqlType desc = makeType(TypeId::NVarChar, 60);
    TableMeta view;
    view.database = database;
    view.schema = sqlSchema;
    view.isView = true;
    view.name = name;
    view.sqlName = "__tds_sys_triggers";
    std::string from = tableExists(connection, sqlSchema)
        ? q(sqlSchema) + "__tds_triggers"
        : "(SELECT '' AS name, 0 AS id, 0 AS parent_id, 0 AS is_disabled, '' AS created, "
          "'' AS modified WHERE 0)";
    // Every trigger here is an AFTER trigger written in T-SQL on a table.
    view.sqlSource = "(SELECT name, id AS object_id, 1 AS parent_class, "
                     "'OBJECT_OR_COLUMN' AS parent_class_desc, parent_id, 'TR' AS type, "
                     "'SQL_TRIGGER' AS type_desc, created AS create_date, "
                     "modified AS modify_date, 0 AS is_ms_shipped, is_disabled, "
                     "0 AS is_not_for_replication, 0 AS is_instead_of_trigger FROM "
        + from + ")";
    view.columns = {catalogue::viewColumn("name", makeType(TypeId::NVarChar, 128)),
                    catalogue::viewColumn("object_id", integer),
                    catalogue::viewColumn("parent_class", makeType(TypeId::TinyInt)),
                    catalogue::viewColumn("parent_class_desc", desc),
                    catalogue::viewColumn("parent_id", integer),
                    catalogue::viewColumn("type", makeType(TypeId::Char, 2)),
                    catalogue::viewColumn("type_desc", desc),
                    catalogue::viewColumn("create_date", datetime),
                    catalogue::viewColumn("modify_date", datetime),
                    catalogue::viewColumn("is_ms_shipped", bit),
                    catalogue::viewColumn("is_disabled", bit),
                    catalogue::viewColumn("is_not_for_replication", bit),
                    catalogue::viewColumn("is_instead_of_trigger", bit)};
    return view;
}

Capture startCapture(Connection &connection, const TableMeta &table, Event event, int level,
                     std::vector<TriggerMeta> triggers)
{
    Capture capture;
    capture.level = level;
    capture.event = event;
    capture.triggers = std::move(triggers);
    capture.inserted = pseudoTable(table, "inserted", level);
    capture.deleted = pseudoTable(table, "deleted", level);

    std::string columns, newValues, oldValues;
    for (const ColumnMeta &c : table.columns) {
        columns += (columns.empty() ? "" : ", ") + catalogue::columnDefinition(c);
        newValues += (newValues.empty() ? "NEW." : ", NEW.") + quoteIdentifier(c.name);
        oldValues += (oldValues.empty() ? "OLD." : ", OLD.") + quoteIdentifier(c.name);
    }
    std::string sql;
    for (const TableMeta *pseudo : {&capture.inserted, &capture.deleted})
        sql += "DROP TABLE IF EXISTS " + pseudo->sqlReference() + "; CREATE TEMP TABLE "
            + quoteIdentifier(pseudo->sqlName) + " (" + columns + ");";
    // Unqualified names in a temporary trigger find the temporary tables first.
    std::string keepNew = "INSERT INTO " + quoteIdentifier(capture.inserted.sqlName) + " VALUES ("
        + newValues + ");";
    std::string keepOld = "INSERT INTO " + quoteIdentifier(capture.deleted.sqlName) + " VALUES ("
        + oldValues + ");";
    const char *when = event == Event::Insert ? "INSERT"
        : event == Event::Update              ? "UPDATE"
                                              : "DELETE";
    std::string body = event == Event::Insert ? keepNew
        : event == Event::Update              ? keepOld + " " + keepNew
                                              : keepOld;
    std::string trigger = quoteIdentifier(captureTriggerName(level));
    sql += "DROP TRIGGER IF EXISTS temp." + trigger + "; CREATE TEMP TRIGGER " + trigger + " AFTER "
        + when + " ON " + table.sqlReference() + " FOR EACH ROW BEGIN " + body + " END";
    connection.execute(sql);
    return capture;
}

void stopCapture(Connection &connection, const Capture &capture)
{
    connection.execute("DROP TRIGGER IF EXISTS temp."
                       + quoteIdentifier(captureTriggerName(capture.level)));
}

void discard(Connection &connection, const Capture &capture)
{
    connection.execute("DROP TABLE IF EXISTS " + capture.inserted.sqlReference()
                       + "; DROP TABLE IF EXISTS " + capture.deleted.sqlReference());
}

} // namespace tdslite::engine::triggers
