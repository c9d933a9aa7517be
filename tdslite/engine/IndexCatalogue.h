#pragma once

// Unique indexes and key constraints of user tables: their record in the catalogue tables
// `__tds_indexes` / `__tds_index_columns`, the SQLite triggers that enforce them with the
// server's errors, and the views sys.indexes, sys.index_columns and sys.key_constraints.
//
// SQLite's own unique indexes count NULLs as distinct and report no key value, so a unique key
// is checked by triggers before each row is written: a key equal (NULLs equal, text under the
// column's collation) to another row's key within the index's filter fails the statement with
// 2601 or 2627, or, for IGNORE_DUP_KEY, drops the inserted row.

#include "Catalogue.h"
#include "backend/ServerVersion.h"
#include "sql/Ast.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine::indexes {

struct IndexMeta
{
    std::int64_t indexId = 0;
    std::string name;
    sql::IndexKind kind = sql::IndexKind::Index;
    bool clustered = false;
    bool ignoreDupKey = false;
    std::string filterDefinition; // as sys.indexes shows it; empty without a filter
    std::string filterSql; // the filter as SQLite SQL over the table's columns
    std::vector<sql::IndexKey> keys;

    bool unique() const { return kind != sql::IndexKind::Index; }
};

std::vector<IndexMeta> load(Connection &connection, const TableMeta &table);
// Records the index under the next free id (1 for a clustered one) and installs its checks.
void add(Connection &connection, const TableMeta &table, IndexMeta &index);
void remove(Connection &connection, const TableMeta &table, const IndexMeta &index);
void removeAll(Connection &connection, const TableMeta &table);
// Creates the SQLite index and triggers of every recorded index again, after a rebuild.
void reinstallAll(Connection &connection, const TableMeta &table);

// The ON CONFLICT clause an INSERT into `table` ends with, "" for none: the duplicate of a
// PRIMARY KEY that SQLite enforces itself fails there with 2627 and the key, at no cost to the
// rows that do not conflict (a trigger would check every row).
std::string insertConflictClause(Connection &connection, const TableMeta &table);

// The key of the first two rows that share one, as the server shows it: "(1, <NULL>)".
std::optional<std::string> firstDuplicate(Connection &connection, const TableMeta &table,
                                          const IndexMeta &index);

// sys.indexes, sys.index_columns and sys.key_constraints of the attached database `sqlSchema`,
// with the columns the presented version has.
std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database, const ServerVersion &version);

} // namespace tdslite::engine::indexes
