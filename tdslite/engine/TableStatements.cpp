// CREATE TABLE, DROP TABLE and ALTER TABLE on columns. The catalogue tables keep what SQLite
// cannot (declared types, identity, defaults as the server shows them); a change SQLite's own
// ALTER TABLE cannot make rebuilds the table.

#include "EngineSession.h"

#include "Collations.h"
#include "ConstraintCatalogue.h"
#include "IndexCatalogue.h"
#include "TextCodec.h"
#include "sql/Lexer.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

std::string defaultDisplay(const sql::Expr &expr)
{
    switch (expr.kind) {
    case sql::ExprKind::Integer:
    case sql::ExprKind::Decimal:
    case sql::ExprKind::Float:
        return "((" + expr.text + "))";
    case sql::ExprKind::String:
        return std::string("(") + (expr.unicode ? "N" : "") + quoteLiteral(expr.text) + ")";
    case sql::ExprKind::Function:
        return "(" + expr.text + "())";
    case sql::ExprKind::Null:
        return "(NULL)";
    default:
        return "(" + expr.spelling + ")";
    }
}

} // namespace

ColumnMeta EngineSession::columnFromDefinition(const sql::ColumnDefinition &d)
{
    auto type = resolveType(d.type);
    if (!type)
        throw Failure(
            2715, "Column, parameter, or variable #1: Cannot find data type " + d.type.name + ".");
    const ColumnType &t = type->column;
    if ((isText(t.id) || t.id == TypeId::Binary || t.id == TypeId::VarBinary)
        && t.length != kMaxLength) {
        int limit = isUnicode(t.id) ? 4000 : 8000;
        if (t.length > limit || t.length < 1)
            throw Failure(t.length < 1 ? 1001 : 131,
                          t.length < 1
                              ? "Line " + std::to_string(d.line)
                                  + ": Length or precision specification 0 is invalid."
                              : "The size (" + std::to_string(t.length) + ") given to the column '"
                                  + d.name + "' exceeds the maximum allowed for any data type ("
                                  + std::to_string(limit) + ").");
    }
    ColumnMeta c;
    c.name = d.name;
    c.type = *type;
    c.identity = d.identity;
    c.ansiPaddingOff = !ansiPadding_;
    if (!d.collation.empty()) {
        if (!isText(t.id))
            throw Failure(447,
                          "Expression type " + typeName(t.id) + " is invalid for COLLATE clause.",
                          FailureScope::Batch);
        c.collation = columnCollation(d.collation);
    }
    if (d.identity) {
        bool integral = isInteger(t.id) && t.id != TypeId::Bit;
        bool wholeDecimal = t.id == TypeId::Decimal && t.scale == 0;
        if ((!integral && !wholeDecimal) || d.nullable.value_or(false))
            throw Failure(2749,
                          "Identity column '" + d.name
                              + "' must be of data type int, bigint, smallint, tinyint, or "
                                "decimal or numeric with a scale of 0, and constrained to "
                                "be nonnullable.");
    }
    c.nullable = d.nullable.value_or(!(d.identity || d.primaryKey));
    if (d.defaultValue) {
        Typed value = Translator(*this).constantExpression(*d.defaultValue);
        if (!value.constant && value.sql != "tds_getdate()")
            throw errors::notSupported("a DEFAULT that is not a constant");
        if (!value.isNull) {
            c.defaultSql = value.sql;
            c.defaultType = value.type;
            c.defaultText = defaultDisplay(*d.defaultValue);
        }
    }
    return c;
}

void EngineSession::execute(const sql::CreateTable &statement)
{
    const sql::ObjectName &name = statement.name;
    if (name.object()[0] == '#')
        throw errors::notSupported("temporary tables");
    if (!name.schema().empty() && !sql::equalsIgnoreCase(name.schema(), "dbo"))
        throw Failure(2760,
                      "The specified schema name \"" + name.schema()
                          + "\" either does not exist or you do not have permission to use it.");
    std::string databaseName = name.database().empty() ? database_ : name.database();
    auto entry = databases_.find(databaseName);
    if (!entry)
        throw Failure(2702, "Database '" + databaseName + "' does not exist.");
    std::string schema = schemaFor(*entry);
    if (catalogue::objectId(*connection_, schema, name.object()))
        throw Failure(2714,
                      "There is already an object named '" + name.object() + "' in the database.");
    TableMeta table;
    table.database = entry->name;
    table.schema = schema;
    table.name = name.object();
    table.sqlName = table.name;
    std::vector<std::string> primaryKey = statement.primaryKey;
    std::string primaryKeyName = statement.primaryKeyName;
    for (const sql::ColumnDefinition &d : statement.columns) {
        if (table.indexOf(d.name) >= 0)
            throw Failure(2705,
                          "Column names in each table must be unique. Column name '" + d.name
                              + "' in table '" + table.name + "' is specified more than once.");
        ColumnMeta c = columnFromDefinition(d);
        if (c.identity && table.identityIndex() >= 0)
            throw Failure(2744,
                          "Multiple identity columns specified for table '" + table.name
                              + "'. Only one identity column per table is allowed.");
        if (c.identity) {
            table.seed = d.seed;
            table.increment = d.increment == 0 ? 1 : d.increment;
        }
        if (d.primaryKey) {
            if (!primaryKey.empty())
                throw Failure(8110,
                              "Cannot add multiple PRIMARY KEY constraints to table '" + table.name
                                  + "'.");
            primaryKey.push_back(d.name);
            primaryKeyName = d.constraintName;
        }
        table.columns.push_back(std::move(c));
    }
    std::string keyColumns;
    for (const std::string &k : primaryKey) {
        int index = table.indexOf(k);
        if (index < 0)
            throw Failure(1911,
                          "Column name '" + k + "' does not exist in the target table or view.");
        ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        if (c.nullable
            && statement.columns[static_cast<std::size_t>(index)].nullable.value_or(false))
            throw Failure(8111,
                          "Cannot define PRIMARY KEY constraint on nullable column in table '"
                              + table.name + "'.");
        c.nullable = false;
        keyColumns += (keyColumns.empty() ? "" : ", ") + quoteIdentifier(c.name);
    }
    if (!primaryKey.empty())
        table.primaryKeyName = primaryKeyName.empty() ? "PK__" + table.name : primaryKeyName;
    std::string definitions;
    for (const ColumnMeta &c : table.columns)
        definitions += (definitions.empty() ? "" : ", ") + catalogue::columnDefinition(c);
    if (!keyColumns.empty())
        definitions += ", PRIMARY KEY (" + keyColumns + ")";
    atomically([&] {
        connection_->execute("CREATE TABLE " + table.sqlReference() + " (" + definitions + ")");
        catalogue::addTable(*connection_, table);
        TableMeta stored = *catalogue::loadTable(*connection_, schema, entry->name, table.name);
        if (!primaryKey.empty()) {
            sql::IndexDefinition key;
            key.kind = sql::IndexKind::PrimaryKey;
            key.name = table.primaryKeyName;
            key.clustered = true;
            for (const std::string &k : primaryKey)
                key.keys.push_back({k, false});
            addIndex(stored, key);
        }
        for (const sql::ColumnDefinition &d : statement.columns) {
            if (!d.unique)
                continue;
            sql::IndexDefinition unique;
            unique.kind = sql::IndexKind::UniqueConstraint;
            unique.name = d.constraintName;
            unique.keys.push_back({d.name, false});
            addIndex(stored, unique);
        }
        for (const sql::IndexDefinition &unique : statement.uniqueConstraints)
            addIndex(stored, unique);
        for (const sql::ForeignKeyDefinition &key : statement.foreignKeys)
            addForeignKey(stored, key, true);
        for (const sql::CheckDefinition &check : statement.checks)
            addCheck(stored, check, true);
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::DropTable &statement)
{
    for (const sql::ObjectName &name : statement.names) {
        std::optional<TableMeta> table;
        try {
            table = userTable(name);
        } catch (const Failure &f) {
            if (f.number() != 208)
                throw;
        }
        if (!table || table->isView) {
            if (statement.ifExists)
                continue;
            throw Failure(3701,
                          "Cannot drop the table '" + name.display()
                              + "', because it does not exist or you do not have permission.");
        }
        refuseIfReferenced(*table, name, false);
        atomically([&] {
            constraints::removeAll(*connection_, table->schema, table->objectId);
            indexes::removeAll(*connection_, *table);
            triggers::removeAll(*connection_, table->schema, table->objectId);
            connection_->execute("DROP TABLE " + table->sqlReference());
            catalogue::removeTable(*connection_, table->schema, table->objectId);
        });
        if (identityInsert_ && identityInsert_->objectId == table->objectId
            && foldCase(identityInsert_->database) == foldCase(table->database))
            identityInsert_.reset();
    }
    done(std::nullopt);
}

// Copies the rows into a table of the new shape, converting each column as `sourceExpressions`
// says, and puts it in place of the old one.
void EngineSession::rebuildTable(const TableMeta &before, const TableMeta &after,
                                 const std::vector<std::string> &sourceExpressions)
{
    std::vector<std::string> keys;
    {
        Statement info(*connection_,
                       "PRAGMA " + quoteIdentifier(before.schema) + ".table_info("
                           + quoteIdentifier(before.sqlName) + ")");
        std::vector<std::pair<std::int64_t, std::string>> ordered;
        while (info.step())
            if (info.integer(5) > 0)
                ordered.emplace_back(info.integer(5), info.text(1));
        std::sort(ordered.begin(), ordered.end());
        for (const auto &[position, column] : ordered)
            if (after.indexOf(column) >= 0)
                keys.push_back(quoteIdentifier(column));
    }
    std::string definitions, columns, values;
    for (std::size_t i = 0; i < after.columns.size(); ++i) {
        definitions
            += (definitions.empty() ? "" : ", ") + catalogue::columnDefinition(after.columns[i]);
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(after.columns[i].name);
        values += (values.empty() ? "" : ", ") + sourceExpressions[i];
    }
    if (!keys.empty()) {
        std::string list;
        for (const std::string &k : keys)
            list += (list.empty() ? "" : ", ") + k;
        definitions += ", PRIMARY KEY (" + list + ")";
    }
    std::string rebuilt = quoteIdentifier(before.schema) + ".\"__tds_rebuild\"";
    connection_->execute("CREATE TABLE " + rebuilt + " (" + definitions + ")");
    Statement copy(*connection_,
                   "INSERT INTO " + rebuilt + " (" + columns + ") SELECT " + values + " FROM "
                       + before.sqlReference());
    copy.step();
    connection_->execute("DROP TABLE " + before.sqlReference());
    connection_->execute("ALTER TABLE " + rebuilt + " RENAME TO " + quoteIdentifier(after.sqlName));
    catalogue::replaceColumns(*connection_, after);
    indexes::reinstallAll(*connection_, after);
}

// An index keeps a column whose type changes only where the server allows it, and refuses with
// 5074 otherwise: a varchar, nvarchar or varbinary column keeping its type and not shrinking, in an
// index that is no primary key.
static void refuseIndexedColumnChange(const std::vector<indexes::IndexMeta> &keys,
                                      const ColumnMeta &old, const ColumnMeta &changed)
{
    const TypeId id = old.type.column.id;
    const bool growsInPlace = (id == TypeId::VarChar || id == TypeId::NVarChar
                               || id == TypeId::VarBinary)
        && changed.type.column.id == id && changed.type.column.length >= old.type.column.length;
    for (const indexes::IndexMeta &index : keys)
        for (const sql::IndexKey &key : index.keys)
            if (foldCase(key.column) == foldCase(old.name)
                && (index.kind == sql::IndexKind::PrimaryKey || !growsInPlace))
                throw Failure(5074,
                              std::string(index.kind == sql::IndexKind::UniqueIndex
                                                  || index.kind == sql::IndexKind::Index
                                              ? "The index '"
                                              : "The object '")
                                  + index.name + "' is dependent on column '" + old.name + "'.");
}

void EngineSession::execute(const sql::AlterColumn &statement)
{
    TableMeta table = userTable(statement.table);
    int index = table.indexOf(statement.column);
    if (index < 0)
        throw Failure(4924,
                      "ALTER TABLE ALTER COLUMN failed because column '" + statement.column
                          + "' does not exist in table '" + table.name + "'.");
    auto type = resolveType(statement.type);
    if (!type)
        throw Failure(2715,
                      "Column, parameter, or variable #1: Cannot find data type "
                          + statement.type.name + ".");
    ColumnMeta &old = table.columns[static_cast<std::size_t>(index)];
    refuseDependentColumns(table, {old.name}, "ALTER TABLE ALTER COLUMN");
    if (old.identity)
        throw errors::notSupported("ALTER COLUMN of an identity column");
    sql::ColumnDefinition definition;
    definition.name = old.name;
    definition.type = statement.type;
    definition.collation = statement.collation;
    definition.nullable = statement.nullable.value_or(true);
    ColumnMeta changed = columnFromDefinition(definition);
    changed.defaultSql = old.defaultSql;
    changed.defaultType = old.defaultType;
    changed.defaultText = old.defaultText;
    TableMeta after = table;
    after.columns[static_cast<std::size_t>(index)] = changed;
    try {
        refuseIndexedColumnChange(indexes::load(*connection_, table), old, changed);
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }

    Typed current;
    current.sql = quoteIdentifier(old.name);
    current.type = old.type;
    current.nullable = old.nullable;
    std::string converted = Translator::storeSql(current, changed, table, "UPDATE");
    bool sameStorage
        = std::string(storageType(old.type.column.id)) == storageType(changed.type.column.id);
    atomically([&] {
        if (sameStorage && converted == current.sql) {
            catalogue::replaceColumns(*connection_, after);
            return;
        }
        std::vector<std::string> expressions;
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            expressions.push_back(i == static_cast<std::size_t>(index)
                                      ? converted
                                      : quoteIdentifier(table.columns[i].name));
        rebuildTable(table, after, expressions);
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::AddColumns &statement)
{
    TableMeta table = userTable(statement.table);
    TableMeta after = table;
    for (const sql::ColumnDefinition &d : statement.columns) {
        if (after.indexOf(d.name) >= 0)
            throw Failure(2705,
                          "Column names in each table must be unique. Column name '" + d.name
                              + "' in table '" + table.name + "' is specified more than once.");
        if (d.primaryKey)
            throw errors::notSupported("adding a PRIMARY KEY column");
        ColumnMeta c = columnFromDefinition(d);
        if (c.identity && after.identityIndex() >= 0)
            throw Failure(2744,
                          "Multiple identity columns specified for table '" + table.name
                              + "'. Only one identity column per table is allowed.");
        if (c.identity) {
            after.seed = d.seed;
            after.increment = d.increment == 0 ? 1 : d.increment;
        }
        after.columns.push_back(std::move(c));
    }
    IdentityCounter counter;
    atomically([&] {
        bool empty = true;
        {
            Statement probe(*connection_, "SELECT 1 FROM " + table.sqlReference() + " LIMIT 1");
            empty = !probe.step();
        }
        for (std::size_t i = table.columns.size(); i < after.columns.size(); ++i) {
            const ColumnMeta &c = after.columns[i];
            if (!c.nullable && !c.defaultSql && !c.identity && !empty)
                throw Failure(4901,
                              "ALTER TABLE only allows columns to be added that can contain nulls, "
                              "or have a DEFAULT definition specified, or the column being added "
                              "is an identity or timestamp column, or alternatively if none of "
                              "the previous conditions are satisfied the table must be empty to "
                              "allow addition of this column. Column '"
                                  + c.name + "' cannot be added to non-empty table '" + table.name
                                  + "' because it does not satisfy these conditions.");
            connection_->execute("ALTER TABLE " + table.sqlReference() + " ADD COLUMN "
                                 + catalogue::columnDefinition(c));
            std::string fill;
            if (c.identity) {
                counter.seed = after.seed;
                counter.increment = after.increment;
                functions_.identity = &counter;
                fill = "tds_identity_next()";
            } else if (c.defaultSql && !c.nullable) {
                Typed d;
                d.sql = *c.defaultSql;
                d.type = c.defaultType;
                d.nullable = false;
                fill = Translator::storeSql(d, c, after, "UPDATE");
            }
            if (!fill.empty() && !empty) {
                Statement update(*connection_,
                                 "UPDATE " + table.sqlReference() + " SET "
                                     + quoteIdentifier(c.name) + " = " + fill);
                update.step();
            }
            functions_.identity = nullptr;
        }
        catalogue::replaceColumns(*connection_, after);
        if (table.identityIndex() < 0 && after.identityIndex() >= 0) {
            Statement identity(*connection_,
                               "UPDATE " + quoteIdentifier(table.schema)
                                   + ".__tds_objects SET ident_seed = ?, "
                                     "ident_increment = ?, ident_current = ? WHERE id = ?");
            identity.bind(1, after.seed).bind(2, after.increment);
            if (counter.current)
                identity.bind(3, *counter.current);
            else
                identity.bindNull(3);
            identity.bind(4, table.objectId);
            identity.step();
        }
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::DropColumns &statement)
{
    TableMeta table = userTable(statement.table);
    TableMeta after = table;
    std::vector<indexes::IndexMeta> keys;
    try {
        keys = indexes::load(*connection_, table);
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
    for (const indexes::IndexMeta &index : keys)
        for (const sql::IndexKey &key : index.keys)
            for (const std::string &name : statement.columns)
                if (foldCase(key.column) == foldCase(name))
                    throw Failure(5074,
                                  std::string(index.kind == sql::IndexKind::UniqueIndex
                                                      || index.kind == sql::IndexKind::Index
                                                  ? "The index '"
                                                  : "The object '")
                                      + index.name + "' is dependent on column '" + name + "'.");
    refuseDependentColumns(table, statement.columns, "ALTER TABLE DROP COLUMN");
    for (const std::string &name : statement.columns) {
        int index = after.indexOf(name);
        if (index < 0)
            throw Failure(4924,
                          "ALTER TABLE DROP COLUMN failed because column '" + name
                              + "' does not exist in table '" + table.name + "'.");
        after.columns.erase(after.columns.begin() + index);
    }
    if (after.columns.empty())
        throw Failure(4923,
                      "ALTER TABLE DROP COLUMN failed because '" + statement.columns.back()
                          + "' is the only data column in table '" + table.name
                          + "'. A table must have at least one data column.");
    atomically([&] {
        std::vector<std::string> expressions;
        for (const ColumnMeta &c : after.columns)
            expressions.push_back(quoteIdentifier(c.name));
        rebuildTable(table, after, expressions);
        if (table.identityIndex() >= 0 && after.identityIndex() < 0) {
            Statement identity(*connection_,
                               "UPDATE " + quoteIdentifier(table.schema)
                                   + ".__tds_objects SET ident_seed = NULL, "
                                     "ident_increment = NULL, ident_current = NULL "
                                     "WHERE id = ?");
            identity.bind(1, table.objectId);
            identity.step();
        }
    });
    done(std::nullopt);
}

} // namespace tdslite::engine
