// INSERT, UPDATE, DELETE and TRUNCATE TABLE. Each is planned as one SQLite statement, whose
// values pass through tds_store only where they may need a conversion or a check, and run
// atomically; INSERT and UPDATE name their target so a duplicate key reports its constraint.

#include "EngineSession.h"

#include "ConstraintGuard.h"
#include "IndexCatalogue.h"
#include "SessionMessage.h"

#include "TextCodec.h"

#include <algorithm>
#include <exception>

namespace tdslite::engine {

namespace {

// What the keyword DEFAULT stands for in an INSERT row or an UPDATE assignment: the column's
// declared default, or NULL where it has none.
Typed columnDefault(const ColumnMeta &column)
{
    // DEFAULT becomes the declared default, typed by the default expression and marked not
    // nullable; without a default it is a NULL of the column's own type, which then meets the
    // column like any other value.
    Typed value;
    if (column.defaultSql) {
        value.sql = *column.defaultSql;
        value.type = column.defaultType;
        value.nullable = false;
    } else {
        value.sql = "NULL";
        value.type = column.type;
        value.isNull = true;
    }
    return value;
}

} // namespace

// Builds one SQLite INSERT whose column list is the named targets followed by the implicit
// columns, with values in the same order: each target value through storeSql, then the implicit
// values. Count errors are raised before the identity checks.
EngineSession::InsertPlan EngineSession::planInsert(const sql::Insert &insert)
{
    InsertPlan plan;
    plan.table = userTable(insert.table);
    const TableMeta &table = plan.table;
    int identity = table.identityIndex();
    // IDENTITY_INSERT counts only when it was set for this very table: the object id must match
    // and the database names must be equal after folding case.
    bool identityInsertOn = identityInsert_ && identityInsert_->objectId == table.objectId
        && foldCase(identityInsert_->database) == foldCase(table.database);

    std::vector<int> targets;
    // DEFAULT VALUES together with a column list is error 102; without a list, targets stays empty
    // and every column is filled implicitly.
    if (insert.defaultValues) {
        if (!insert.columns.empty())
            throw Failure(102, "Incorrect syntax near the keyword 'DEFAULT'.",
                          FailureScope::Compile);
    } else if (insert.columns.empty()) {
        // Without a column list the identity column is never a target, so with IDENTITY_INSERT ON
        // for this table it could not be given a value; error 8101 is raised instead.
        if (identityInsertOn && identity >= 0)
            throw Failure(8101,
                          "An explicit value for the identity column in table '"
                              + insert.table.display()
                              + "' can only be specified when a column list is used and "
                                "IDENTITY_INSERT is ON.");
        // Without a column list the targets are all non-identity columns in table order, and
        // VALUES items map onto them by position.
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (!table.columns[i].identity)
                targets.push_back(static_cast<int>(i));
    } else {
        for (const std::string &name : insert.columns) {
            int index = table.indexOf(name);
            if (index < 0)
                throw errors::invalidColumn(name);
            // A repeated column is detected by its resolved index, so two spellings that resolve
            // to the same column also give error 264.
            if (std::find(targets.begin(), targets.end(), index) != targets.end())
                throw Failure(264,
                              "The column name '" + name
                                  + "' is specified more than once in the SET clause or "
                                    "column list of an INSERT. A column cannot be assigned "
                                    "more than one value in the same clause. Modify the "
                                    "clause to make sure that a column is updated only once. "
                                    "If this statement updates or inserts columns into a "
                                    "view, column aliasing can conceal the duplication in "
                                    "your code.",
                              FailureScope::Compile);
            targets.push_back(index);
        }
    }
    bool identityListed
        = identity >= 0 && std::find(targets.begin(), targets.end(), identity) != targets.end();

    Translator translator(*this);
    std::vector<std::vector<Typed>> rows;
    std::optional<TranslatedQuery> source;
    if (insert.select) {
        source = translator.query(*insert.select);
        // The SELECT must yield exactly as many columns as there are targets: fewer is 120, more
        // is 121.
        if (source->columns.size() < targets.size())
            throw Failure(120,
                          "The select list for the INSERT statement contains fewer items than "
                          "the insert list. The number of SELECT values must match the number "
                          "of INSERT columns.",
                          FailureScope::Compile);
        if (source->columns.size() > targets.size())
            throw Failure(121,
                          "The select list for the INSERT statement contains more items than "
                          "the insert list. The number of SELECT values must match the number "
                          "of INSERT columns.",
                          FailureScope::Compile);
    } else if (!insert.defaultValues) {
        // Each VALUES row is checked on its own, so a short second row fails with 109 even when
        // the first row fits.
        for (const auto &row : insert.values) {
            if (row.size() < targets.size())
                throw Failure(109,
                              "There are more columns in the INSERT statement than values "
                              "specified in the VALUES clause. The number of values in the "
                              "VALUES clause must match the number of columns specified in the "
                              "INSERT statement.",
                              FailureScope::Compile);
            if (row.size() > targets.size())
                throw Failure(110,
                              "There are fewer columns in the INSERT statement than values "
                              "specified in the VALUES clause. The number of values in the "
                              "VALUES clause must match the number of columns specified in the "
                              "INSERT statement.",
                              FailureScope::Compile);
            std::vector<Typed> values;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const sql::Expr &e = *row[i];
                // DEFAULT arrives as a Variable expression with text "DEFAULT" and takes the
                // matching target column's default; any other item must translate as a constant
                // expression.
                if (e.kind == sql::ExprKind::Variable && e.text == "DEFAULT") {
                    values.push_back(
                        columnDefault(table.columns[static_cast<std::size_t>(targets[i])]));
                } else {
                    values.push_back(translator.constantExpression(e));
                }
            }
            rows.push_back(std::move(values));
        }
    }
    // Naming the identity column requires IDENTITY_INSERT ON for this table (544), and with it ON
    // the column must be named (545); the no-column-list case with it ON has already failed with
    // 8101.
    if (identityListed && !identityInsertOn)
        throw Failure(544,
                      "Cannot insert explicit value for identity column in table '" + table.name
                          + "' when IDENTITY_INSERT is set to OFF.");
    if (identity >= 0 && identityInsertOn && !identityListed)
        throw Failure(545,
                      "Explicit value must be specified for identity column in table '" + table.name
                          + "' either when IDENTITY_INSERT is set to ON or when a "
                            "replication user is inserting into a NOT FOR REPLICATION "
                            "identity column.");

    // Columns the statement does not name: identity, defaults, and NULL (refused if NOT NULL).
    std::vector<int> implicit;
    std::vector<std::string> implicitSql;
    // A nullable column with no default is left out of the statement entirely, so SQLite stores
    // NULL; only NOT NULL columns without a default get an explicit NULL passed through storeSql.
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        int index = static_cast<int>(i);
        if (std::find(targets.begin(), targets.end(), index) != targets.end())
            continue;
        const ColumnMeta &c = table.columns[i];
        if (c.identity) {
            implicit.push_back(index);
            // tds_identity_next() sits in the select list, so it is evaluated for each inserted
            // row inside the SQLite statement.
            implicitSql.push_back("tds_identity_next()");
        } else if (c.defaultSql) {
            Typed d;
            d.sql = *c.defaultSql;
            d.type = c.defaultType;
            d.nullable = false;
            implicit.push_back(index);
            implicitSql.push_back(Translator::storeSql(d, c, table, "INSERT"));
        } else if (!c.nullable) {
            Typed n;
            n.sql = "NULL";
            n.type = c.type;
            n.isNull = true;
            implicit.push_back(index);
            implicitSql.push_back(Translator::storeSql(n, c, table, "INSERT"));
        }
    }

    std::string columns;
    for (int index : targets)
        columns += (columns.empty() ? "" : ", ")
            + quoteIdentifier(table.columns[static_cast<std::size_t>(index)].name);
    for (int index : implicit)
        columns += (columns.empty() ? "" : ", ")
            + quoteIdentifier(table.columns[static_cast<std::size_t>(index)].name);

    // A value given for the identity column, which the checks above allow only with
    // IDENTITY_INSERT ON, is additionally wrapped in tds_identity_seen.
    auto storeValue = [&](const Typed &v, int index) {
        const ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        std::string sql = Translator::storeSql(v, c, table, "INSERT");
        return c.identity ? "tds_identity_seen(" + sql + ")" : sql;
    };
    // Each implicit value in extra carries a leading ", " so it can follow the target items
    // directly; erase(0, 2) and substr(2) drop that prefix when there are no target items.
    std::string extra;
    for (const std::string &s : implicitSql)
        extra += ", " + s;

    std::string sql = "INSERT INTO " + table.sqlReference();
    // With no target and no implicit column at all, the statement becomes plain DEFAULT VALUES.
    if (targets.empty() && implicit.empty()) {
        sql += " DEFAULT VALUES";
    } else if (source) {
        std::string items;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            Typed v;
            // The source query is wrapped as subquery s, and its i-th column is read as
            // s."c<i+1>", so the first target reads s."c1"; type and nullability come from the
            // translated source column.
            v.sql = "s.\"c" + std::to_string(i + 1) + "\"";
            v.type = source->columns[i].type;
            v.nullable = source->columns[i].nullable;
            items += (items.empty() ? "" : ", ") + storeValue(v, targets[i]);
        }
        if (items.empty())
            extra.erase(0, 2);
        sql += " (" + columns + ") SELECT " + items + extra + " FROM (" + source->sql + ") AS s";
    } else if (insert.defaultValues) {
        extra.erase(0, 2);
        sql += " (" + columns + ") SELECT " + extra;
    } else {
        // One row goes as a SELECT: for a one-row VALUES on a table with BEFORE triggers (the
        // unique key checks) SQLite evaluates an INTEGER PRIMARY KEY's value twice, which would
        // draw two identity values. Several rows stay VALUES, which has no limit on their number.
        std::string values;
        // Example: targets (a, b) plus one implicit default d give items "va, vb, vd"; with one
        // row values is "(va, vb, vd)", and substr(1, size - 2) strips the outer parentheses to
        // form SELECT va, vb, vd.
        for (const auto &row : rows) {
            std::string items;
            for (std::size_t i = 0; i < row.size(); ++i)
                items += (items.empty() ? "" : ", ") + storeValue(row[i], targets[i]);
            if (items.empty())
                items = extra.substr(2);
            else
                items += extra;
            values += (values.empty() ? "(" : ", (") + items + ")";
        }
        if (rows.size() == 1)
            sql += " (" + columns + ") SELECT " + values.substr(1, values.size() - 2);
        else
            sql += " (" + columns + ") VALUES " + values;
    }
    // The conflict clause is added to every form except DEFAULT VALUES and the bare DEFAULT VALUES
    // statement; only a multi-row VALUES goes without " WHERE true", since it has no SELECT whose
    // ON could be misread.
    if (!insert.defaultValues && !(targets.empty() && implicit.empty())) {
        std::string conflict;
        try {
            conflict = indexes::insertConflictClause(*connection_, table);
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
        // "WHERE true" keeps SQLite from reading ON CONFLICT as a join's ON.
        if (!conflict.empty())
            sql += (rows.size() > 1 ? "" : " WHERE true") + conflict;
    }
    plan.sql = sql;
    return plan;
}

// Runs the planned INSERT inside atomically, between trigger capture and the constraint guard's
// arm and verify, and keeps the identity counter, the catalogue's current identity and
// usedIdentities_ in step with the values drawn.
void EngineSession::execute(const sql::Insert &insert)
{
    InsertPlan plan = planInsert(insert);
    std::uint64_t rows = 0;
    IdentityCounter counter;
    writeTarget_ = &plan.table;
    // writeTarget_ points at the plan's table only while this call runs; the destructor clears it
    // on normal return and on an exception alike.
    struct TargetReset
    {
        const TableMeta *&target;
        ~TargetReset() { target = nullptr; }
    } reset {writeTarget_};
    // Read before the statement's transaction begins: a transaction that has read a database
    // cannot wait for another session's write lock there.
    ConstraintGuard guard = constraintGuard(plan.table, ConstraintGuard::Change::Insert);
    // Values drawn stay used whether the statement completes or not.
    auto noteUsedIdentity = [&] {
        if (counter.changed && counter.current)
            usedIdentities_.used(plan.table.schema, plan.table.objectId, counter.increment,
                                 *counter.current);
    };
    // If anything inside atomically throws, this destructor runs while the exception unwinds and
    // records the values already drawn; on success noteUsedIdentity is called explicitly instead.
    struct NoteOnFailure
    {
        decltype(noteUsedIdentity) &note;
        ~NoteOnFailure()
        {
            if (std::uncaught_exceptions() > 0)
                note();
        }
    };
    atomically([&] {
        NoteOnFailure onFailure {noteUsedIdentity};
        auto capture = captureForTriggers(plan.table, triggers::Event::Insert);
        bool hasIdentity = plan.table.identityIndex() >= 0;
        // The table is locked for write and reloaded inside the transaction, so the counter starts
        // from the catalogue's stored current identity rather than the one read at planning; seed
        // and increment come from the plan.
        if (hasIdentity) {
            catalogue::lockForWrite(*connection_, plan.table.schema, plan.table.objectId);
            auto fresh = catalogue::loadTable(*connection_, plan.table.schema, plan.table.database,
                                              plan.table.name);
            counter.current = fresh ? fresh->identityCurrent : std::nullopt;
            counter.currentUnused = fresh && fresh->identityCurrentUnused;
            counter.seed = plan.table.seed;
            counter.increment = plan.table.increment;
            functions_.identity = &counter;
        }
        // The guard is armed just before the statement and verified right after it, before the new
        // identity is saved and before triggers fire.
        guard.arm();
        Statement(*connection_, plan.sql).step();
        // functions_.identity is cleared as soon as the statement has stepped.
        functions_.identity = nullptr;
        // sqlite3_changes64 gives the rows changed by this one statement; that count feeds both
        // the triggers and refreshRowCount.
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
        guard.verify();
        // The catalogue's current identity is written only when the counter changed, so a
        // statement that drew no value leaves it untouched.
        if (hasIdentity && counter.changed) {
            catalogue::setIdentityCurrent(*connection_, plan.table.schema, plan.table.objectId,
                                          counter.current);
            noteUsedIdentity();
        }
        fireTriggers(capture, rows);
    });
    // scopeIdentity_ keeps its previous value unless the counter recorded a last value during this
    // statement.
    if (counter.lastValue)
        scopeIdentity_ = counter.lastValue;
    // functions_.duplicateIgnored is read after the whole statement, so message 3604 is sent at
    // most once per INSERT however many rows were ignored.
    if (functions_.duplicateIgnored)
        sink_->message(messageOf(3604, "Duplicate key was ignored.", statementLine_, 10, 0));
    refreshRowCount(rows);
}

// Fills the caller's table with the resolved target and returns the DELETE text; the target is
// bound first so column names in WHERE resolve against it.
std::string EngineSession::planDelete(const sql::Delete &statement, TableMeta &table)
{
    table = userTable(statement.table);
    Translator translator(*this);
    translator.bindTarget(table);
    std::string where
        = statement.where ? " WHERE " + translator.condition(*statement.where).sql : "";
    // TOP becomes a rowid subquery with LIMIT and no ORDER BY, so which matching rows go is left
    // to SQLite. Example: DELETE TOP (2) FROM t WHERE x = 1 becomes DELETE FROM t WHERE rowid IN
    // (SELECT rowid FROM t WHERE x = 1 LIMIT 2).
    if (statement.top) {
        Typed top = translator.constantExpression(*statement.top);
        return "DELETE FROM " + table.sqlReference() + " WHERE rowid IN (SELECT rowid FROM "
            + table.sqlReference() + where + " LIMIT " + top.sql + ")";
    }
    return "DELETE FROM " + table.sqlReference() + where;
}

void EngineSession::execute(const sql::Delete &statement)
{
    TableMeta table;
    std::string sql = planDelete(statement, table);
    std::uint64_t rows = 0;
    // The guard is built before atomically, as for INSERT, and the row count is read right after
    // the step.
    ConstraintGuard guard = constraintGuard(table, ConstraintGuard::Change::Delete);
    atomically([&] {
        auto capture = captureForTriggers(table, triggers::Event::Delete);
        guard.arm();
        Statement(*connection_, sql).step();
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
        guard.verify();
        fireTriggers(capture, rows);
    });
    refreshRowCount(rows);
}

// Each assignment targets the last part of its column name; the value, or the column default for
// DEFAULT, goes through storeSql with "UPDATE" so a NULL refusal names this statement. TOP wraps
// the translated WHERE in the same rowid subquery as DELETE.
std::string EngineSession::planUpdate(const sql::Update &statement, TableMeta &table)
{
    table = userTable(statement.table);
    Translator translator(*this);
    translator.bindTarget(table);
    std::string sets;
    for (const sql::Assignment &a : statement.assignments) {
        int index = table.indexOf(a.column.back());
        if (index < 0)
            throw errors::invalidColumn(a.column.back());
        const ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        // An identity column can never be assigned, whatever IDENTITY_INSERT says: error 8102.
        if (c.identity)
            throw Failure(8102, "Cannot update identity column '" + c.name + "'.");
        Typed v;
        if (a.value->kind == sql::ExprKind::Variable && a.value->text == "DEFAULT") {
            v = columnDefault(c);
        } else {
            v = translator.value(*a.value);
        }
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(c.name) + " = "
            + Translator::storeSql(v, c, table, "UPDATE");
    }
    std::string where
        = statement.where ? " WHERE " + translator.condition(*statement.where).sql : "";
    if (statement.top) {
        Typed top = translator.constantExpression(*statement.top);
        where = " WHERE rowid IN (SELECT rowid FROM " + table.sqlReference() + where + " LIMIT "
            + top.sql + ")";
    }
    return "UPDATE " + table.sqlReference() + " SET " + sets + where;
}

void EngineSession::execute(const sql::Update &statement)
{
    TableMeta table;
    std::string sql = planUpdate(statement, table);
    std::uint64_t rows = 0;
    writeTarget_ = &table;
    struct TargetReset
    {
        const TableMeta *&target;
        ~TargetReset() { target = nullptr; }
    } reset {writeTarget_};
    // The assigned column names, as written in SET, go to the constraint guard along with the
    // table.
    std::vector<std::string> assigned;
    for (const sql::Assignment &a : statement.assignments)
        assigned.push_back(a.column.back());
    ConstraintGuard guard = constraintGuard(table, ConstraintGuard::Change::Update, assigned);
    atomically([&] {
        auto capture = captureForTriggers(table, triggers::Event::Update);
        guard.arm();
        Statement(*connection_, sql).step();
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
        guard.verify();
        fireTriggers(capture, rows);
    });
    refreshRowCount(rows);
}

// TRUNCATE TABLE fires no DELETE trigger, as on the server.
void EngineSession::execute(const sql::Truncate &statement)
{
    // Unlike DELETE, no trigger capture or constraint guard is used; refuseIfReferenced runs
    // before the transaction, which then removes every row and clears the stored current identity
    // and the usedIdentities_ entry together. done(std::nullopt) replaces refreshRowCount.
    TableMeta table = userTable(statement.table);
    refuseIfReferenced(table, statement.table, true);
    atomically([&] {
        connection_->execute("DELETE FROM " + table.sqlReference());
        if (table.identityIndex() >= 0) {
            catalogue::setIdentityCurrent(*connection_, table.schema, table.objectId, std::nullopt);
            usedIdentities_.reset(table.schema, table.objectId);
        }
    });
    done(std::nullopt);
}

} // namespace tdslite::engine
