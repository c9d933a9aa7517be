// DBCC CHECKIDENT: a table's current identity value, checked against the identity column's
// values or set anew. The change is made inside the statement's transaction, so a user
// transaction rolled back takes it back. Other DBCC commands are refused by the parser.

#include "EngineSession.h"

#include "SessionMessage.h"

namespace tdslite::engine {

namespace {

std::string shown(std::optional<std::int64_t> value)
{
    return value ? std::to_string(*value) : "NULL";
}

} // namespace

void EngineSession::execute(const sql::CheckIdent &statement)
{
    const Failure missing(2501,
                          "Cannot find a table or object with the name '" + statement.tableText
                              + "'. Check the system catalog.");
    if (statement.table.parts.empty())
        throw missing;
    TableMeta table;
    try {
        table = userTable(statement.table);
    } catch (const Failure &f) {
        if (f.number() == 208)
            throw missing;
        throw;
    }
    if (table.identityIndex() < 0)
        throw Failure(7997, "'" + table.name + "' does not contain an identity column.");
    std::optional<std::int64_t> newValue;
    if (statement.newValue) {
        Translator translator(*this);
        Typed value = translator.constantExpression(*statement.newValue);
        Statement read(*connection_,
                       "SELECT " + Translator::castSql(value, makeType(TypeId::BigInt)));
        read.step();
        if (read.isNull(0))
            throw errors::notSupported("DBCC CHECKIDENT with a NULL new_reseed_value");
        newValue = read.integer(0);
    }

    std::optional<std::int64_t> current;
    std::optional<std::int64_t> columnValue;
    atomically([&] {
        catalogue::lockForWrite(*connection_, table.schema, table.objectId);
        auto fresh = catalogue::loadTable(*connection_, table.schema, table.database, table.name);
        current = fresh->identityCurrent;
        const bool ascending = table.increment > 0;
        Statement furthest(*connection_,
                           std::string("SELECT ") + (ascending ? "max(" : "min(")
                               + quoteIdentifier(table.columns[table.identityIndex()].name)
                               + ") FROM " + table.sqlReference());
        furthest.step();
        std::optional<std::int64_t> furthestRow;
        if (!furthest.isNull(0))
            furthestRow = furthest.integer(0);
        if (newValue) {
            // A table that has held no row since it was made or emptied by TRUNCATE gives the
            // new value itself to its next row; any other gives the value after it.
            bool unused = !current || fresh->identityCurrentUnused;
            catalogue::reseedIdentity(*connection_, table.schema, table.objectId, *newValue,
                                      unused ? catalogue::ReseedOf::UnusedTable
                                             : catalogue::ReseedOf::UsedTable);
            usedIdentities_.reset(table.schema, table.objectId);
            columnValue = newValue;
            return;
        }
        columnValue = furthestRow;
        bool behind = furthestRow
            && (!current || (ascending ? *current < *furthestRow : *current > *furthestRow));
        if (statement.reseed && behind)
            catalogue::setIdentityCurrent(*connection_, table.schema, table.objectId, furthestRow);
    });
    if (!statement.noInfoMessages) {
        sink_->message(messageOf(7998,
                                 "Checking identity information: current identity value '"
                                     + shown(current) + "', current column value '"
                                     + shown(columnValue) + "'.",
                                 statementLine_, 10, 1));
        sink_->message(messageOf(2528,
                                 "DBCC execution completed. If DBCC printed error messages, "
                                 "contact your system administrator.",
                                 statementLine_, 10, 1));
    }
    done(std::nullopt);
}

} // namespace tdslite::engine
