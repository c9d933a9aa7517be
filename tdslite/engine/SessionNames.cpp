// The names a session resolves: tables and catalogue views, databases, object ids and the
// @@ variables the translator asks for; and the write lock a changing statement takes first.

#include "EngineSession.h"

#include "CompatibilityLevel.h"
#include "ConstraintCatalogue.h"
#include "IndexCatalogue.h"
#include "MasterFiles.h"
#include "ServerStateViews.h"
#include "TextCodec.h"

#include "sql/Lexer.h"

namespace tdslite::engine {

std::string EngineSession::schemaFor(const DatabaseEntry &entry)
{
    return attached_.schemaFor(entry);
}

TableMeta EngineSession::resolveTable(const sql::ObjectName &name)
{
    if (auto pseudo = triggerPseudoTable(name)) {
        // A ROLLBACK in the body took the tables holding the rows with it.
        if (trancount_ == 0)
            throw errors::notSupported("inserted and deleted after a ROLLBACK in a trigger");
        return *pseudo;
    }
    if (name.parts.size() > 3) {
        if (!name.parts[0].empty())
            throw errors::notSupported("linked server names");
    }
    if (!name.object().empty() && name.object()[0] == '#')
        throw errors::notSupported("temporary tables");
    std::string databaseName = name.database().empty() ? database_ : name.database();
    std::string schemaPart = name.schema();
    if (sql::equalsIgnoreCase(schemaPart, "sys")
        && sql::equalsIgnoreCase(name.object(), "databases"))
        return databaseList();
    if (sql::equalsIgnoreCase(schemaPart, "sys")
        && sql::equalsIgnoreCase(name.object(), "master_files"))
        return masterFiles(databases_.all());
    if (auto view = serverStateView(name))
        return *view;
    auto entry = databases_.find(databaseName);
    if (!entry)
        throw errors::invalidObject(name.display());
    std::string schema = schemaFor(*entry);
    if (schemaPart.empty() || sql::equalsIgnoreCase(schemaPart, "dbo")) {
        try {
            if (auto table = catalogue::loadTable(*connection_, schema, entry->name, name.object()))
                return *table;
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
    }
    if (auto view = catalogue::systemView(schemaPart, name.object(), schema, entry->name))
        return *view;
    try {
        if (auto view = indexes::systemView(*connection_, schemaPart, name.object(), schema,
                                            entry->name, version_))
            return *view;
        if (auto view
            = triggers::systemView(*connection_, schemaPart, name.object(), schema, entry->name))
            return *view;
        if (auto view
            = constraints::systemView(*connection_, schemaPart, name.object(), schema, entry->name))
            return *view;
        if (auto view = stateviews::databaseView(*connection_, schemaPart, name.object(), *entry,
                                                 schema, conditions_))
            return *view;
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
    throw errors::invalidObject(name.display());
}

// sys.databases: the server's databases, listed from the registry as a subquery. The current
// database's level is read through the session, which may hold its file locked; the others'
// from their files. Every database is in SIMPLE recovery: SQLite's journal is gone at each
// commit, as the server's log is reused once a transaction is over.
TableMeta EngineSession::databaseList()
{
    TableMeta view;
    view.name = "databases";
    view.isView = true;
    auto column = [](const char *name, SqlType type) {
        ColumnMeta c;
        c.name = name;
        c.type = type;
        c.nullable = false;
        return c;
    };
    view.columns = {column("name", makeType(TypeId::NVarChar, 128)),
                    column("database_id", makeType(TypeId::Int)),
                    column("state", makeType(TypeId::TinyInt)),
                    column("state_desc", makeType(TypeId::NVarChar, 60)),
                    column("collation_name", makeType(TypeId::NVarChar, 128)),
                    column("compatibility_level", makeType(TypeId::TinyInt)),
                    column("recovery_model_desc", makeType(TypeId::NVarChar, 60))};
    std::string rows;
    for (const DatabaseEntry &entry : databases_.all()) {
        const int level = foldCase(entry.name) == foldCase(database_)
            ? compatibilityLevel()
            : compatibility::effective(compatibility::recordedInFile(entry.file), version_);
        rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT "
            + quoteLiteral(entry.name) + " AS name, " + std::to_string(entry.id)
            + " AS database_id, 0 AS state, 'ONLINE' AS state_desc, "
              "'Chinese_PRC_CI_AS' AS collation_name, "
            + std::to_string(level) + " AS compatibility_level, 'SIMPLE' AS recovery_model_desc";
    }
    view.sqlSource = "(" + rows + ")";
    return view;
}

// Inside a transaction, a statement that changes a database takes that database's write lock
// before it reads anything there. SQLite refuses at once, without waiting, a transaction that has
// read a database and then asks to write it while another session is writing it; taking the lock
// first makes the statement wait for the other session, as it would on SQL Server.
void EngineSession::lockForWriting(const sql::ObjectName &name)
{
    if (trancount_ == 0)
        return;
    auto entry = databases_.find(name.database().empty() ? database_ : name.database());
    if (!entry)
        return; // reported as a missing object by the caller
    const std::string schema = schemaFor(*entry);
    if (sqlite3_txn_state(connection_->handle(), schema.c_str()) == SQLITE_TXN_WRITE)
        return;
    willLock(entry->id, schema, 0, "IX");
    retryWriteLock(schema, entry->id);
}

TableMeta EngineSession::userTable(const sql::ObjectName &name)
{
    if (triggerPseudoTable(name))
        throw Failure(286, "The logical tables INSERTED and DELETED cannot be updated.");
    lockForWriting(name);
    TableMeta table = resolveTable(name);
    if (table.isView)
        throw errors::notSupported("changing the catalogue view " + name.display());
    // Shown as the server shows a writer's intent lock on the table; SQLite locks the file.
    if (const auto entry = databases_.find(table.database)) {
        willLock(entry->id, table.schema, table.objectId, "IX");
        locks_.hold(sessionId_, entry->id, table.objectId, "IX");
    }
    return table;
}

TableMeta EngineSession::tableForSetting(const sql::ObjectName &name)
{
    try {
        return userTable(name);
    } catch (const Failure &f) {
        if (f.number() != 208)
            throw;
        throw errors::cannotFind(name.display());
    }
}

std::optional<Typed> EngineSession::systemVariable(const std::string &name)
{
    auto integer = [](std::int64_t v, TypeId id = TypeId::Int) {
        Typed t;
        t.sql = std::to_string(v);
        t.type = makeType(id);
        t.nullable = false;
        t.constant = true;
        return t;
    };
    if (name == "@@rowcount")
        return integer(static_cast<std::int64_t>(rowcount_));
    if (name == "@@trancount")
        return integer(trancount_);
    if (name == "@@error")
        return integer(0);
    if (name == "@@spid")
        return integer(sessionId_, TypeId::SmallInt);
    if (name == "@@lock_timeout")
        return integer(lockTimeoutMs_);
    if (name == "@@identity") {
        Typed t;
        t.type = makeType(TypeId::Decimal, 0, 38, 0);
        t.sql = scopeIdentity_ ? std::to_string(*scopeIdentity_) + ".0" : "NULL";
        t.isNull = !scopeIdentity_;
        t.constant = true;
        return t;
    }
    if (name == "@@version" || name == "@@servername") {
        Typed t;
        t.type = makeType(TypeId::NVarChar, 128);
        // The version number after " - ", where the server's own text has it.
        t.sql = name == "@@version"
            ? quoteLiteral("tdslite - " + version_.text() + " (SQLite storage)")
            : "'tdslite'";
        t.constant = true;
        t.nullable = false;
        return t;
    }
    return std::nullopt;
}

std::optional<std::int64_t> EngineSession::objectIdOf(const std::vector<std::string> &parts,
                                                      const std::string &type)
{
    sql::ObjectName name;
    name.parts = parts;
    std::string databaseName = name.database().empty() ? database_ : name.database();
    if (!name.schema().empty() && !sql::equalsIgnoreCase(name.schema(), "dbo"))
        return std::nullopt;
    auto entry = databases_.find(databaseName);
    if (!entry)
        return std::nullopt;
    try {
        const std::string schema = schemaFor(*entry);
        if (type != "TR")
            if (auto table = catalogue::objectId(*connection_, schema, name.object()))
                return table;
        if (type.empty() || type == "TR")
            if (auto trigger = triggers::find(*connection_, schema, name.object()))
                return trigger->objectId;
        return std::nullopt;
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
}

std::optional<IdentityOfTable> EngineSession::identityOf(const std::vector<std::string> &parts)
{
    sql::ObjectName name;
    name.parts = parts;
    if (!name.schema().empty() && !sql::equalsIgnoreCase(name.schema(), "dbo"))
        return std::nullopt;
    auto entry = databases_.find(name.database().empty() ? database_ : name.database());
    if (!entry)
        return std::nullopt;
    try {
        const std::string schema = schemaFor(*entry);
        auto table = catalogue::loadTable(*connection_, schema, entry->name, name.object());
        if (!table || table->identityIndex() < 0)
            return std::nullopt;
        return IdentityOfTable {catalogue::identityCurrentSql(schema, table->objectId), table->seed,
                                table->increment};
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
}

std::optional<int> EngineSession::databaseIdOf(const std::string &name)
{
    auto entry = databases_.find(name.empty() ? database_ : name);
    if (!entry)
        return std::nullopt;
    return entry->id;
}

std::optional<std::string> EngineSession::databaseNameOf(std::optional<int> id)
{
    if (!id)
        return database_;
    auto entry = databases_.findById(*id);
    if (!entry)
        return std::nullopt;
    return entry->name;
}

std::optional<std::int64_t> EngineSession::scopeIdentity()
{
    return scopeIdentity_;
}

} // namespace tdslite::engine
