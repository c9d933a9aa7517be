// CREATE INDEX, DROP INDEX, and the UNIQUE and PRIMARY KEY constraints of CREATE TABLE and
// ALTER TABLE ADD CONSTRAINT. Their record and their checks are in IndexCatalogue.

#include "EngineSession.h"

#include "IndexCatalogue.h"
#include "TextCodec.h"
#include "sql/Lexer.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

bool isConstraint(sql::IndexKind kind)
{
    return kind == sql::IndexKind::UniqueConstraint || kind == sql::IndexKind::PrimaryKey;
}

} // namespace

void EngineSession::addIndex(const TableMeta &table, const sql::IndexDefinition &definition)
{
    std::vector<indexes::IndexMeta> existing = indexes::load(*connection_, table);
    indexes::IndexMeta index;
    index.kind = definition.kind;
    index.ignoreDupKey = definition.ignoreDupKey;
    index.keys = definition.keys;
    index.name = definition.name;
    if (index.name.empty()) {
        // The server appends a random suffix; the index id keeps these apart within the table.
        index.name = (definition.kind == sql::IndexKind::PrimaryKey ? "PK__" : "UQ__") + table.name
            + "__" + std::to_string(existing.size() + 1);
    }
    for (const sql::IndexKey &k : index.keys)
        if (table.indexOf(k.column) < 0)
            throw Failure(
                1911, "Column name '" + k.column + "' does not exist in the target table or view.");
    const indexes::IndexMeta *clustered = nullptr;
    for (const indexes::IndexMeta &other : existing) {
        if (other.clustered)
            clustered = &other;
        if (compareCaseInsensitive(other.name, index.name) != 0)
            continue;
        if (isConstraint(index.kind))
            throw Failure(2714,
                          "There is already an object named '" + index.name + "' in the database.");
        throw Failure(1913,
                      "The operation failed because an index or statistics with name '" + index.name
                          + "' already exists on table 'dbo." + table.name + "'.");
    }
    if (index.kind == sql::IndexKind::PrimaryKey) {
        auto primary = std::find_if(existing.begin(), existing.end(), [](const auto &other) {
            return other.kind == sql::IndexKind::PrimaryKey;
        });
        if (primary != existing.end())
            throw Failure(1779,
                          "Table '" + table.name + "' already has a primary key defined on it.");
        for (const sql::IndexKey &k : index.keys)
            if (table.columns[static_cast<std::size_t>(table.indexOf(k.column))].nullable)
                throw Failure(8111,
                              "Cannot define PRIMARY KEY constraint on nullable column in table '"
                                  + table.name + "'.");
    }
    bool wantsClustered
        = definition.clustered.value_or(index.kind == sql::IndexKind::PrimaryKey && !clustered);
    if (wantsClustered && clustered)
        throw Failure(1902,
                      "Cannot create more than one clustered index on table 'dbo." + table.name
                          + "'. Drop the existing clustered index '" + clustered->name
                          + "' before creating another.");
    index.clustered = wantsClustered;
    if (definition.filter) {
        index.filterSql = unqualifiedCondition(table, *definition.filter);
        index.filterDefinition = definition.filterText;
    }
    if (index.unique())
        if (auto key = indexes::firstDuplicate(*connection_, table, index))
            throw Failure(1505,
                          "The CREATE UNIQUE INDEX statement terminated because a duplicate key "
                          "was found for the object name 'dbo."
                              + table.name + "' and the index name '" + index.name
                              + "'. The duplicate key value is " + *key + ".");
    indexes::add(*connection_, table, index);
    if (index.kind == sql::IndexKind::PrimaryKey) {
        Statement name(*connection_,
                       "UPDATE " + quoteIdentifier(table.schema)
                           + ".__tds_objects SET pk_name = ? WHERE id = ?");
        name.bind(1, index.name).bind(2, table.objectId);
        name.step();
    }
}

void EngineSession::execute(const sql::CreateIndex &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] { addIndex(table, statement.index); });
    done(std::nullopt);
}

void EngineSession::execute(const sql::AddConstraint &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] { addIndex(table, statement.constraint); });
    done(std::nullopt);
}

void EngineSession::execute(const sql::DropIndex &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] {
        for (const indexes::IndexMeta &index : indexes::load(*connection_, table)) {
            if (compareCaseInsensitive(index.name, statement.name) != 0)
                continue;
            if (isConstraint(index.kind))
                throw Failure(
                    3723,
                    "An explicit DROP INDEX is not allowed on index '" + table.name + "."
                        + index.name + "'. It is being used for "
                        + (index.kind == sql::IndexKind::PrimaryKey ? "PRIMARY KEY" : "UNIQUE KEY")
                        + " constraint enforcement.");
            if (keyOfForeignKey(table, index))
                throw Failure(3723, "An explicit DROP INDEX is not allowed on index '" + table.name
                                        + "." + index.name
                                        + "'. It is being used for FOREIGN KEY constraint "
                                          "enforcement.");
            indexes::remove(*connection_, table, index);
            return;
        }
        throw Failure(3701,
                      "Cannot drop the index '" + table.name + "." + statement.name
                          + "', because it does not exist or you do not have permission.");
    });
    done(std::nullopt);
}

} // namespace tdslite::engine
