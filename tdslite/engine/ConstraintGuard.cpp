#include "ConstraintGuard.h"

#include "TextCodec.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

using constraints::ConstraintMeta;
using constraints::Kind;

bool touches(const std::vector<std::string> &columns, const std::vector<std::string> &assigned)
{
    return std::any_of(columns.begin(), columns.end(), [&](const std::string &c) {
        return std::any_of(assigned.begin(), assigned.end(),
                           [&](const std::string &a) { return compareCaseInsensitive(a, c) == 0; });
    });
}

std::string removedKeys(std::size_t i)
{
    return quoteIdentifier("__tds_removed_keys_" + std::to_string(i));
}

const std::string kWrittenRows = quoteIdentifier("__tds_written_rows");

// "a.x = b.y AND …" over two column lists.
std::string matching(const std::string &left, const std::vector<std::string> &leftColumns,
                     const std::string &right, const std::vector<std::string> &rightColumns)
{
    std::string text;
    for (std::size_t i = 0; i < leftColumns.size(); ++i)
        text += (text.empty() ? "" : " AND ") + left + "." + quoteIdentifier(leftColumns[i]) + " = "
            + right + "." + quoteIdentifier(rightColumns[i]);
    return text;
}

// The server's 547 text: "The INSERT statement conflicted with the CHECK constraint …".
std::string conflictText(const std::string &statement, const std::string &kind,
                         const std::string &constraint, const std::string &database,
                         const std::string &table, const std::string &column)
{
    return "The " + statement + " statement conflicted with the " + kind + " constraint \""
        + constraint + "\". The conflict occurred in database \"" + database + "\", table \"dbo."
        + table + "\"" + (column.empty() ? "" : ", column '" + column + "'") + ".";
}

bool anyRow(Connection &connection, const std::string &query)
{
    Statement find(connection, query + " LIMIT 1");
    return find.step();
}

} // namespace

ConstraintGuard::ConstraintGuard(Connection &connection, const TableMeta &table, Change change,
                                 const std::vector<std::string> &assigned)
    : connection_(connection), table_(table), change_(change)
{
    if (change != Change::Delete)
        for (ConstraintMeta &c : constraints::ofTable(connection, table.schema, table.objectId))
            if (!c.disabled && (change == Change::Insert || touches(c.columns, assigned)))
                written_.push_back(std::move(c));
    if (change != Change::Insert)
        for (ConstraintMeta &c : constraints::referencing(connection, table.schema, table.objectId))
            if (!c.disabled && (change == Change::Delete || touches(c.referencedColumns, assigned)))
                referencing_.push_back(std::move(c));
}

void ConstraintGuard::arm()
{
    if (written_.empty() && referencing_.empty())
        return;
    // The database's write lock first, before the triggers' creation reads its schema: a
    // transaction that has read a database cannot wait for another session's write lock there.
    catalogue::lockForWrite(connection_, table_.schema, table_.objectId);
    const std::string target = table_.sqlReference();
    const char *event = change_ == Change::Insert ? "INSERT"
        : change_ == Change::Update               ? "UPDATE"
                                                  : "DELETE";
    if (!written_.empty())
        connection_.execute(
            "CREATE TEMP TABLE " + kWrittenRows + " (id INTEGER PRIMARY KEY); CREATE TEMP TRIGGER "
            + quoteIdentifier("__tds_note_written") + " AFTER " + event + " ON " + target
            + " BEGIN INSERT OR IGNORE INTO " + kWrittenRows + " VALUES (NEW.rowid); END");
    for (std::size_t i = 0; i < referencing_.size(); ++i) {
        const std::vector<std::string> &keys = referencing_[i].referencedColumns;
        std::string columns, old, changed;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            std::string column = quoteIdentifier(keys[k]);
            columns += (k == 0 ? "" : ", ") + column;
            old += (k == 0 ? "OLD." : ", OLD.") + column;
            changed += (k == 0 ? "" : " OR ") + ("OLD." + column + " IS NOT NEW." + column);
        }
        connection_.execute(
            "CREATE TEMP TABLE " + removedKeys(i) + " (" + columns + "); CREATE TEMP TRIGGER "
            + quoteIdentifier("__tds_note_removed_" + std::to_string(i)) + " AFTER " + event
            + " ON " + target + (change_ == Change::Update ? " WHEN " + changed : "")
            + " BEGIN INSERT INTO " + removedKeys(i) + " VALUES (" + old + "); END");
    }
}

void ConstraintGuard::verify()
{
    const std::string target = table_.sqlReference();
    for (const ConstraintMeta &c : written_) {
        std::string referenced = c.kind == Kind::ForeignKey
            ? tableName(connection_, table_.schema, c.referencedObjectId)
            : std::string();
        if (broken(connection_, table_, c, referenced,
                   "w.rowid IN (SELECT id FROM " + kWrittenRows + ")"))
            throw conflict(statementName(), c, table_, referenced);
    }
    for (std::size_t i = 0; i < referencing_.size(); ++i) {
        const ConstraintMeta &c = referencing_[i];
        std::string child = tableName(connection_, table_.schema, c.parentObjectId);
        if (anyRow(connection_,
                   "SELECT 1 FROM " + quoteIdentifier(table_.schema) + "." + quoteIdentifier(child)
                       + " AS w WHERE EXISTS (SELECT 1 FROM " + removedKeys(i) + " AS k WHERE "
                       + matching("w", c.columns, "k", c.referencedColumns)
                       + ") AND NOT EXISTS (SELECT 1 FROM " + target + " AS r WHERE "
                       + matching("r", c.referencedColumns, "w", c.columns) + ")"))
            throw Failure(547,
                          conflictText(statementName(),
                                       c.selfReference() ? "SAME TABLE REFERENCE" : "REFERENCE",
                                       c.name, table_.database, child,
                                       c.columns.size() == 1 ? c.columns[0] : ""),
                          FailureScope::Statement, 16, 0);
        connection_.execute("DROP TRIGGER "
                            + quoteIdentifier("__tds_note_removed_" + std::to_string(i))
                            + "; DROP TABLE " + removedKeys(i));
    }
    if (!written_.empty())
        connection_.execute("DROP TRIGGER " + quoteIdentifier("__tds_note_written")
                            + "; DROP TABLE " + kWrittenRows);
}

bool ConstraintGuard::broken(Connection &connection, const TableMeta &table,
                             const ConstraintMeta &c, const std::string &referenced,
                             const std::string &rows)
{
    std::string query = "SELECT 1 FROM " + table.sqlReference() + " AS w WHERE " + rows;
    if (c.kind == Kind::Check)
        return anyRow(connection, query + " AND NOT (" + c.checkSql + ")");
    for (const std::string &column : c.columns)
        query += " AND w." + quoteIdentifier(column) + " IS NOT NULL";
    return anyRow(connection,
                  query + " AND NOT EXISTS (SELECT 1 FROM " + quoteIdentifier(table.schema) + "."
                      + quoteIdentifier(referenced) + " AS r WHERE "
                      + matching("r", c.referencedColumns, "w", c.columns) + ")");
}

Failure ConstraintGuard::conflict(const std::string &statement, const ConstraintMeta &c,
                                  const TableMeta &table, const std::string &referenced)
{
    if (c.kind == Kind::Check)
        return Failure(
            547, conflictText(statement, "CHECK", c.name, table.database, table.name, c.column),
            FailureScope::Statement, 16, 0);
    return Failure(547,
                   conflictText(statement,
                                c.selfReference() ? "FOREIGN KEY SAME TABLE" : "FOREIGN KEY",
                                c.name, table.database, referenced,
                                c.referencedColumns.size() == 1 ? c.referencedColumns[0] : ""),
                   FailureScope::Statement, 16, 0);
}

std::string ConstraintGuard::tableName(Connection &connection, const std::string &schema,
                                       std::int64_t objectId)
{
    Statement find(connection,
                   "SELECT name FROM " + quoteIdentifier(schema) + ".__tds_objects WHERE id = ?");
    find.bind(1, objectId);
    return find.step() ? find.text(0) : std::string();
}

std::string ConstraintGuard::statementName() const
{
    return change_ == Change::Insert ? "INSERT" : change_ == Change::Update ? "UPDATE" : "DELETE";
}

} // namespace tdslite::engine
