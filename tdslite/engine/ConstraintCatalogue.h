#pragma once

// FOREIGN KEY and CHECK constraints of user tables: their record in the catalogue tables
// `__tds_constraints` / `__tds_constraint_columns` and the views sys.foreign_keys,
// sys.foreign_key_columns and sys.check_constraints over it.
//
// Nothing of them is installed in SQLite: the statements that change rows check them at the
// statement's end (ConstraintGuard), so a rebuilt table keeps them without a reinstall.

#include "Catalogue.h"
#include "sql/Ast.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine::constraints {

enum class Kind { ForeignKey, Check };

struct ConstraintMeta
{
    std::int64_t objectId = 0;
    Kind kind = Kind::Check;
    std::string name;
    std::int64_t parentObjectId = 0;
    bool disabled = false;
    bool notTrusted = false;
    bool systemNamed = false;
    // FOREIGN KEY: the referencing columns, the referenced table and its columns, in key order.
    // CHECK: the columns the condition reads (for the dependency checks), no referenced ones.
    std::vector<std::string> columns;
    std::int64_t referencedObjectId = 0;
    std::vector<std::string> referencedColumns;
    std::string column; // CHECK: the column a column constraint was written on
    std::string definition; // CHECK: as sys.check_constraints shows it
    std::string checkSql; // CHECK: the condition as SQLite SQL over the table's columns

    bool selfReference() const
    {
        return kind == Kind::ForeignKey && referencedObjectId == parentObjectId;
    }
};

// The constraints on `table` (parent) and those of any table that reference it.
std::vector<ConstraintMeta> ofTable(Connection &connection, const std::string &schema,
                                    std::int64_t objectId);
std::vector<ConstraintMeta> referencing(Connection &connection, const std::string &schema,
                                        std::int64_t objectId);
// A constraint or key constraint of the database with that name, case-insensitively.
bool nameTaken(Connection &connection, const std::string &schema, const std::string &name);

// Gives the constraint of `table` a new object id and, when it has no name, the server's
// generated one (FK__table__column__id / CK__table__column__id, the id in hex).
void identify(Connection &connection, const TableMeta &table, ConstraintMeta &constraint);
// Records an identified constraint.
void add(Connection &connection, const TableMeta &table, const ConstraintMeta &constraint);
void setState(Connection &connection, const std::string &schema, std::int64_t objectId,
              bool disabled, bool notTrusted);
void remove(Connection &connection, const std::string &schema, std::int64_t objectId);
// Every constraint of the table, as when the table is dropped.
void removeAll(Connection &connection, const std::string &schema, std::int64_t tableObjectId);

// The condition as the server stores it: names in brackets, numbers in parentheses, no blanks
// around operators, IN as ORs: `([Amount]>=(0))`.
std::string definitionText(const sql::Expr &condition);

// sys.foreign_keys, sys.foreign_key_columns and sys.check_constraints of the attached database.
std::optional<TableMeta> systemView(Connection &connection, const std::string &schemaPart,
                                    const std::string &name, const std::string &sqlSchema,
                                    const std::string &database);

} // namespace tdslite::engine::constraints
