#pragma once

// Triggers on user tables: their record in the catalogue table `__tds_triggers` (made on the
// first CREATE TRIGGER, so older database files need nothing), the view sys.triggers, and the
// capture of a statement's rows into the pseudo-tables `inserted` and `deleted`.
//
// A trigger fires once per statement, after it, with every row the statement wrote. SQLite's
// triggers fire per row, so while a statement runs a temporary SQLite trigger of the session's
// own copies each row into a temporary table per nesting level; the T-SQL bodies run after the
// statement, reading those tables as `inserted` and `deleted`.

#include "Catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine::triggers {

enum class Event { Insert, Update, Delete };

struct TriggerMeta
{
    std::int64_t objectId = 0;
    std::string name;
    std::int64_t parentId = 0; // the table's object id
    bool onInsert = false;
    bool onUpdate = false;
    bool onDelete = false;
    bool disabled = false;
    std::string definition; // the CREATE TRIGGER batch as written

    bool firesOn(Event event) const;
};

std::optional<TriggerMeta> find(Connection &connection, const std::string &schema,
                                const std::string &name);
// The table's triggers in the order they were created.
std::vector<TriggerMeta> ofTable(Connection &connection, const std::string &schema,
                                 std::int64_t parentId);
// Records the trigger under a new object id, which it writes back.
void add(Connection &connection, const std::string &schema, TriggerMeta &trigger);
void remove(Connection &connection, const std::string &schema, std::int64_t objectId);
void removeAll(Connection &connection, const std::string &schema, std::int64_t parentId);
void setDisabled(Connection &connection, const std::string &schema, std::int64_t objectId,
                 bool disabled);

// sys.triggers of the attached database `sqlSchema`.
std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database);

// The rows one statement writes to `table`, kept for the triggers at nesting level `level`.
struct Capture
{
    int level = 1;
    Event event = Event::Insert;
    std::vector<TriggerMeta> triggers; // the enabled ones that fire, in order
    TableMeta inserted; // read-only tables shaped like the target, in SQLite's temp schema
    TableMeta deleted;
};

// Makes the pseudo-tables and starts copying the rows `event` writes to `table` into them; call
// before the statement is prepared.
Capture startCapture(Connection &connection, const TableMeta &table, Event event, int level,
                     std::vector<TriggerMeta> triggers);
// Stops copying rows; the pseudo-tables stay for the trigger bodies.
void stopCapture(Connection &connection, const Capture &capture);
// Drops the pseudo-tables.
void discard(Connection &connection, const Capture &capture);

} // namespace tdslite::engine::triggers
