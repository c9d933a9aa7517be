// FOREIGN KEY and CHECK constraints: made by CREATE TABLE and ALTER TABLE ADD, enabled and
// disabled by ALTER TABLE CHECK / NOCHECK CONSTRAINT, dropped by ALTER TABLE DROP CONSTRAINT; and
// the refusals of statements that would leave a key or a constraint without what it uses. Their
// record is in ConstraintCatalogue, their checks of changed rows in ConstraintGuard.

#include "EngineSession.h"

#include "ConstraintCatalogue.h"
#include "ConstraintGuard.h"
#include "IndexCatalogue.h"
#include "SessionMessage.h"
#include "TextCodec.h"
#include "sql/Lexer.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

using constraints::ConstraintMeta;
using constraints::Kind;

bool sameColumns(const std::vector<std::string> &a, const std::vector<sql::IndexKey> &b)
{
    if (a.size() != b.size())
        return false;
    return std::all_of(a.begin(), a.end(), [&](const std::string &column) {
        return std::any_of(b.begin(), b.end(), [&](const sql::IndexKey &key) {
            return compareCaseInsensitive(key.column, column) == 0;
        });
    });
}

// The columns a CHECK condition reads; throws 1046 for a subquery, which the server refuses.
void collectColumns(const sql::Expr &e, std::vector<std::string> &columns)
{
    if (e.subquery || e.kind == sql::ExprKind::Exists || e.kind == sql::ExprKind::Subquery)
        throw Failure(1046,
                      "Subqueries are not allowed in this context. Only scalar expressions are "
                      "allowed.");
    if (e.kind == sql::ExprKind::Column
        && std::none_of(columns.begin(), columns.end(), [&](const std::string &c) {
               return compareCaseInsensitive(c, e.parts.back()) == 0;
           }))
        columns.push_back(e.parts.back());
    for (const sql::ExprPtr &arg : e.args)
        if (arg)
            collectColumns(*arg, columns);
}

const ConstraintMeta *named(const std::vector<ConstraintMeta> &all, const std::string &name)
{
    auto found = std::find_if(all.begin(), all.end(), [&](const ConstraintMeta &c) {
        return compareCaseInsensitive(c.name, name) == 0;
    });
    return found == all.end() ? nullptr : &*found;
}

} // namespace

std::string EngineSession::unqualifiedCondition(const TableMeta &table, const sql::Expr &condition)
{
    Translator translator(*this);
    translator.bindTarget(table);
    std::string sql = translator.condition(condition).sql;
    for (std::string qualifier = table.sqlReference() + ".";;) {
        std::size_t at = sql.find(qualifier);
        if (at == std::string::npos)
            break;
        sql.erase(at, qualifier.size());
    }
    return sql;
}

void EngineSession::constraintNotCreated(int number, const std::string &text)
{
    sink_->message(messageOf(number, text, statementLine_, 16, 0));
    throw Failure(1750, "Could not create constraint or index. See previous errors.",
                  FailureScope::Statement, 16, 0);
}

void EngineSession::addForeignKey(const TableMeta &table,
                                  const sql::ForeignKeyDefinition &definition, bool checkExisting)
{
    const sql::ObjectName &name = definition.referenced;
    if (!name.database().empty() && compareCaseInsensitive(name.database(), table.database) != 0)
        throw Failure(1763,
                      "Cross-database foreign key references are not supported. Foreign key '"
                          + name.display() + "'.",
                      FailureScope::Statement, 16, 0);
    ConstraintMeta key;
    key.kind = Kind::ForeignKey;
    key.name = definition.name;
    key.columns = definition.columns;
    key.referencedColumns = definition.referencedColumns;
    key.notTrusted = !checkExisting;
    if (!key.name.empty() && constraints::nameTaken(*connection_, table.schema, key.name))
        throw Failure(2714, "There is already an object named '" + key.name + "' in the database.");
    std::optional<TableMeta> referenced;
    if (name.schema().empty() || sql::equalsIgnoreCase(name.schema(), "dbo"))
        referenced
            = catalogue::loadTable(*connection_, table.schema, table.database, name.object());
    key.referencedObjectId = referenced ? referenced->objectId : 0;
    constraints::identify(*connection_, table, key);
    if (!referenced)
        constraintNotCreated(1767,
                             "Foreign key '" + key.name + "' references invalid table '"
                                 + name.display() + "'.");
    for (const std::string &column : key.columns)
        if (table.indexOf(column) < 0)
            constraintNotCreated(1769,
                                 "Foreign key '" + key.name + "' references invalid column '"
                                     + column + "' in referencing table '" + table.name + "'.");
    std::vector<indexes::IndexMeta> keys = indexes::load(*connection_, *referenced);
    if (key.referencedColumns.empty()) {
        auto primary = std::find_if(keys.begin(), keys.end(), [](const indexes::IndexMeta &i) {
            return i.kind == sql::IndexKind::PrimaryKey;
        });
        if (primary == keys.end())
            constraintNotCreated(1773,
                                 "Foreign key '" + key.name + "' has implicit reference to object '"
                                     + referenced->name
                                     + "' which does not have a primary key defined on it.");
        for (const sql::IndexKey &k : primary->keys)
            key.referencedColumns.push_back(k.column);
    }
    for (const std::string &column : key.referencedColumns)
        if (referenced->indexOf(column) < 0)
            constraintNotCreated(1770,
                                 "Foreign key '" + key.name + "' references invalid column '"
                                     + column + "' in referenced table '" + referenced->name
                                     + "'.");
    if (key.referencedColumns.size() != key.columns.size())
        constraintNotCreated(8139,
                             "Number of referencing columns in foreign key differs from number of "
                             "referenced columns, table '"
                                 + table.name + "'.");
    bool candidate = std::any_of(keys.begin(), keys.end(), [&](const indexes::IndexMeta &i) {
        return i.unique() && i.filterSql.empty() && sameColumns(key.referencedColumns, i.keys);
    });
    if (!candidate)
        constraintNotCreated(1776,
                             "There are no primary or candidate keys in the referenced table "
                             "'dbo."
                                 + referenced->name
                                 + "' that match the referencing column list in the "
                                   "foreign key '"
                                 + key.name + "'.");
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        const ColumnMeta &from
            = table.columns[static_cast<std::size_t>(table.indexOf(key.columns[i]))];
        const ColumnMeta &to = referenced->columns[static_cast<std::size_t>(
            referenced->indexOf(key.referencedColumns[i]))];
        if (from.type.column.id != to.type.column.id)
            constraintNotCreated(1778,
                                 "Column '" + referenced->name + "." + to.name
                                     + "' is not the same data type as referencing column '"
                                     + table.name + "." + from.name + "' in foreign key '"
                                     + key.name + "'.");
    }
    // The record keeps the columns as the tables spell them.
    for (std::string &column : key.columns)
        column = table.columns[static_cast<std::size_t>(table.indexOf(column))].name;
    for (std::string &column : key.referencedColumns)
        column = referenced->columns[static_cast<std::size_t>(referenced->indexOf(column))].name;
    constraints::add(*connection_, table, key);
    if (checkExisting && ConstraintGuard::broken(*connection_, table, key, referenced->name, "1"))
        throw ConstraintGuard::conflict("ALTER TABLE", key, table, referenced->name);
}

void EngineSession::addCheck(const TableMeta &table, const sql::CheckDefinition &definition,
                             bool checkExisting)
{
    ConstraintMeta check;
    check.kind = Kind::Check;
    check.name = definition.name;
    check.notTrusted = !checkExisting;
    if (!check.name.empty() && constraints::nameTaken(*connection_, table.schema, check.name))
        throw Failure(2714,
                      "There is already an object named '" + check.name + "' in the database.");
    collectColumns(*definition.condition, check.columns);
    if (!definition.column.empty()) {
        check.column
            = table.columns[static_cast<std::size_t>(table.indexOf(definition.column))].name;
        for (const std::string &column : check.columns)
            if (compareCaseInsensitive(column, check.column) != 0)
                constraintNotCreated(8141,
                                     "Column CHECK constraint for column '" + check.column
                                         + "' references another column, table '" + table.name
                                         + "'.");
    }
    check.checkSql = unqualifiedCondition(table, *definition.condition);
    check.definition = constraints::definitionText(*definition.condition);
    constraints::identify(*connection_, table, check);
    constraints::add(*connection_, table, check);
    if (checkExisting && ConstraintGuard::broken(*connection_, table, check, "", "1"))
        throw ConstraintGuard::conflict("ALTER TABLE", check, table, "");
}

void EngineSession::execute(const sql::AddCheckedConstraint &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] {
        if (const auto *key = std::get_if<sql::ForeignKeyDefinition>(&statement.constraint))
            addForeignKey(table, *key, statement.checkExisting);
        else
            addCheck(table, std::get<sql::CheckDefinition>(statement.constraint),
                     statement.checkExisting);
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::SetConstraintsEnabled &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] {
        std::vector<ConstraintMeta> all
            = constraints::ofTable(*connection_, table.schema, table.objectId);
        std::vector<const ConstraintMeta *> chosen;
        for (const std::string &name : statement.names) {
            const ConstraintMeta *found = named(all, name);
            if (!found) {
                sink_->message(messageOf(4917, "Constraint '" + name + "' does not exist.",
                                         statementLine_, 16, 0));
                throw Failure(4916,
                              "Could not enable or disable the constraint. See previous errors.",
                              FailureScope::Statement, 16, 0);
            }
            chosen.push_back(found);
        }
        if (statement.names.empty())
            for (const ConstraintMeta &c : all)
                chosen.push_back(&c);
        for (const ConstraintMeta *c : chosen) {
            bool notTrusted = statement.enable ? c->notTrusted && !statement.checkExisting : true;
            if (statement.enable && statement.checkExisting) {
                std::string referenced = c->kind == Kind::ForeignKey
                    ? ConstraintGuard::tableName(*connection_, table.schema, c->referencedObjectId)
                    : std::string();
                if (ConstraintGuard::broken(*connection_, table, *c, referenced, "1"))
                    throw ConstraintGuard::conflict("ALTER TABLE", *c, table, referenced);
            }
            constraints::setState(*connection_, table.schema, c->objectId, !statement.enable,
                                  notTrusted);
        }
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::DropConstraint &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] {
        std::vector<ConstraintMeta> all
            = constraints::ofTable(*connection_, table.schema, table.objectId);
        std::vector<indexes::IndexMeta> keys = indexes::load(*connection_, table);
        for (const std::string &name : statement.names) {
            if (const ConstraintMeta *found = named(all, name)) {
                constraints::remove(*connection_, table.schema, found->objectId);
                continue;
            }
            if (std::any_of(keys.begin(), keys.end(), [&](const indexes::IndexMeta &i) {
                    return i.unique() && i.kind != sql::IndexKind::UniqueIndex
                        && compareCaseInsensitive(i.name, name) == 0;
                }))
                throw errors::notSupported("ALTER TABLE DROP CONSTRAINT of a PRIMARY KEY or "
                                           "UNIQUE constraint");
            sink_->message(
                messageOf(3728, "'" + name + "' is not a constraint.", statementLine_, 16, 1));
            throw Failure(3727, "Could not drop constraint. See previous errors.",
                          FailureScope::Statement, 16, 0);
        }
    });
    done(std::nullopt);
}

bool EngineSession::keyOfForeignKey(const TableMeta &table, const indexes::IndexMeta &index)
{
    std::vector<std::string> columns;
    for (const sql::IndexKey &key : index.keys)
        columns.push_back(key.column);
    std::vector<indexes::IndexMeta> keys = indexes::load(*connection_, table);
    bool another = std::any_of(keys.begin(), keys.end(), [&](const indexes::IndexMeta &other) {
        return other.indexId != index.indexId && other.unique() && other.filterSql.empty()
            && sameColumns(columns, other.keys);
    });
    if (another)
        return false;
    std::vector<ConstraintMeta> keysInto
        = constraints::referencing(*connection_, table.schema, table.objectId);
    return std::any_of(keysInto.begin(), keysInto.end(), [&](const ConstraintMeta &c) {
        return sameColumns(c.referencedColumns, index.keys);
    });
}

ConstraintGuard EngineSession::constraintGuard(const TableMeta &table,
                                               ConstraintGuard::Change change,
                                               const std::vector<std::string> &assigned)
{
    try {
        return ConstraintGuard(*connection_, table, change, assigned);
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
}

void EngineSession::refuseIfReferenced(const TableMeta &table, const sql::ObjectName &name,
                                       bool truncate)
{
    std::vector<ConstraintMeta> keysInto;
    try {
        keysInto = constraints::referencing(*connection_, table.schema, table.objectId);
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
    // A table may always be emptied or dropped with the keys it has on itself.
    for (const ConstraintMeta &c : keysInto) {
        if (c.selfReference())
            continue;
        if (truncate)
            throw Failure(4712,
                          "Cannot truncate table '" + name.display()
                              + "' because it is being referenced by a FOREIGN KEY "
                                "constraint.");
        throw Failure(3726,
                      "Could not drop object '" + name.display()
                          + "' because it is referenced by a FOREIGN KEY constraint.");
    }
}

void EngineSession::refuseDependentColumns(const TableMeta &table,
                                           const std::vector<std::string> &columns,
                                           const std::string &action)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> users;
    for (const ConstraintMeta &c : constraints::ofTable(*connection_, table.schema, table.objectId))
        users.emplace_back(c.name, c.columns);
    for (const ConstraintMeta &c :
         constraints::referencing(*connection_, table.schema, table.objectId))
        users.emplace_back(c.name, c.referencedColumns);
    for (const std::string &column : columns)
        for (const auto &[constraint, used] : users)
            if (std::any_of(used.begin(), used.end(), [&](const std::string &u) {
                    return compareCaseInsensitive(u, column) == 0;
                })) {
                sink_->message(messageOf(5074,
                                         "The object '" + constraint + "' is dependent on column '"
                                             + column + "'.",
                                         statementLine_, 16, 1));
                throw Failure(4922,
                              action + " " + column
                                  + " failed because one or more objects access this "
                                    "column.",
                              FailureScope::Statement, 16, 9);
            }
}

} // namespace tdslite::engine
