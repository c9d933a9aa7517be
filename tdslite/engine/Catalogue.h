#pragma once

// The per-database catalogue: every user table with its columns' declared types, lengths,
// nullability, identity and defaults, kept in tables of the database's own SQLite file.
// It drives result metadata, the conversions and checks, and the catalogue views.

#include "Sqlite.h"
#include "Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tdslite::engine {

struct ColumnMeta
{
    std::string name;
    SqlType type;
    bool nullable = true;
    bool identity = false;
    std::optional<std::string> defaultSql; // SQLite expression yielding the default
    SqlType defaultType; // the type of defaultSql's value
    std::string defaultText; // as the catalogue views show it, "((0))"
    std::string collation; // a text column's COLLATE name; empty for the database's collation
    // Created under SET ANSI_PADDING OFF: see trimsTrailing().
    bool ansiPaddingOff = false;

    // Whether a value stored here loses its trailing blanks (text) or zeros (binary), as the
    // server stores it in a varchar(n) or varbinary(n), or a nullable char(n) or binary(n),
    // created under SET ANSI_PADDING OFF. (max) and Unicode types keep them whatever the setting.
    bool trimsTrailing() const;
};

struct TableMeta
{
    std::string database; // as registered
    std::string schema; // the SQLite schema the database is attached as
    std::int64_t objectId = 0;
    std::string name; // as created
    std::string sqlName; // SQLite table or view
    bool isView = false;
    std::vector<ColumnMeta> columns;
    std::int64_t seed = 1;
    std::int64_t increment = 1;
    std::optional<std::int64_t> identityCurrent;
    // A reseed of a table that has held no row since it was made or emptied by TRUNCATE: the
    // next row takes identityCurrent itself rather than the value after it.
    bool identityCurrentUnused = false;
    std::string primaryKeyName;
    std::string sqlSource; // a subquery that stands for the table, when it is not stored

    int identityIndex() const;
    int indexOf(std::string_view column) const; // -1 when absent; case-insensitive
    std::string qualifiedName() const { return database + ".dbo." + name; }
    std::string sqlReference() const
    {
        return quoteIdentifier(schema) + "." + quoteIdentifier(sqlName);
    }
};

namespace catalogue {

// Creates the catalogue tables and views in a new, empty database file.
void create(Connection &connection, const std::string &schema, const std::string &databaseName,
            int databaseId);
// Brings the catalogue of a database file made by an older tdslite up to this one's: adds the
// columns added since.
void upgrade(Connection &connection, const std::string &schema);

std::optional<TableMeta> loadTable(Connection &connection, const std::string &schema,
                                   const std::string &database, const std::string &name);
// The catalogue views, seen as read-only tables: syscolumns, sysobjects, sys.tables, ...
std::optional<TableMeta> systemView(const std::string &schemaPart, const std::string &name,
                                    const std::string &sqlSchema, const std::string &database);

std::optional<std::int64_t> objectId(Connection &connection, const std::string &schema,
                                     const std::string &name);
int databaseId(Connection &connection, const std::string &schema);

// Records a new table (its SQLite table must be created by the caller).
void addTable(Connection &connection, const TableMeta &table);
void removeTable(Connection &connection, const std::string &schema, std::int64_t objectId);
void replaceColumns(Connection &connection, const TableMeta &table);
void setIdentityCurrent(Connection &connection, const std::string &schema, std::int64_t objectId,
                        std::optional<std::int64_t> current);
// A scalar subquery giving the table's current identity value as it is when the query runs,
// the seed for a table that has not held a row since it was made or last emptied by TRUNCATE.
std::string identityCurrentSql(const std::string &schema, std::int64_t objectId);
// DBCC CHECKIDENT's RESEED: `value` becomes the current identity value; on a table that has held
// no row since it was made or emptied, the next row takes `value` itself.
enum class ReseedOf { UsedTable, UnusedTable };
void reseedIdentity(Connection &connection, const std::string &schema, std::int64_t objectId,
                    std::int64_t value, ReseedOf table);
// Moves the current identity value on to `value` unless it is there or beyond already, in the
// direction of `increment`; a table that has never held a row takes `value`.
void advanceIdentityCurrent(Connection &connection, const std::string &schema,
                            std::int64_t objectId, std::int64_t increment, std::int64_t value);
// Takes the database's write lock so identity values read next cannot go stale.
void lockForWrite(Connection &connection, const std::string &schema, std::int64_t objectId);

// The id and name of each system type sys.types lists.
std::vector<std::pair<int, std::string>> systemTypeNames();

// A column of a catalogue view.
ColumnMeta viewColumn(const char *name, SqlType type, bool nullable = false);

// The SQLite column definition for a catalogue column.
std::string columnDefinition(const ColumnMeta &column);

} // namespace catalogue

} // namespace tdslite::engine
