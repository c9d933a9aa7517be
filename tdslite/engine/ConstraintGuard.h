#pragma once

// Checks one INSERT, UPDATE or DELETE against the enabled FOREIGN KEY and CHECK constraints it
// can break, at the statement's end as the server does, so that the rows of one statement may
// satisfy each other (a self-referencing insert of a parent and its children). Before the
// statement, temporary triggers note the rows it writes and the referenced keys it removes or
// changes; after it, one query per constraint looks for a written row that breaks it, or for a
// referencing row whose key is gone. Rows the statement did not touch are not looked at, so rows
// that broke a constraint while it was disabled stay as they are, as on the server.
//
// Both steps run inside the statement's atomic step: a failure rolls the notes back with it.

#include "Catalogue.h"
#include "ConstraintCatalogue.h"
#include "Failure.h"

#include <string>
#include <vector>

namespace tdslite::engine {

class ConstraintGuard
{
public:
    enum class Change { Insert, Update, Delete };

    // Reads the constraints: before the statement's transaction, which must write first.
    // `assigned`: the columns an UPDATE sets; the constraints on other columns cannot break.
    ConstraintGuard(Connection &connection, const TableMeta &table, Change change,
                    const std::vector<std::string> &assigned = {});

    // Before the statement, inside its transaction.
    void arm();
    // After it: throws Failure 547 for the first constraint a row breaks; removes the notes.
    void verify();

    // Whether a row of `table` that `rows` (a condition over the alias w) admits breaks the
    // constraint `c` of the table; `referenced` names a FOREIGN KEY's referenced table.
    static bool broken(Connection &connection, const TableMeta &table,
                       const constraints::ConstraintMeta &c, const std::string &referenced,
                       const std::string &rows);
    // The server's 547 for a row of `statement` ("INSERT", "ALTER TABLE", …) that breaks `c`.
    static Failure conflict(const std::string &statement, const constraints::ConstraintMeta &c,
                            const TableMeta &table, const std::string &referenced);
    static std::string tableName(Connection &connection, const std::string &schema,
                                 std::int64_t objectId);

private:
    std::string statementName() const;

    Connection &connection_;
    const TableMeta &table_;
    Change change_;
    std::vector<constraints::ConstraintMeta> written_; // this table's checks and keys
    std::vector<constraints::ConstraintMeta> referencing_; // other tables' keys into this one
};

} // namespace tdslite::engine
