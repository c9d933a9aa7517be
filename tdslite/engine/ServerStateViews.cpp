#include "ServerStateViews.h"

#include "Failure.h"
#include "TextCodec.h"

#include "sql/Lexer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

namespace tdslite::engine::stateviews {

namespace {

constexpr std::int64_t kPageBytes = 8192;

ColumnMeta column(const char *name, SqlType type)
{
    ColumnMeta c;
    c.name = name;
    c.type = type;
    c.nullable = false;
    return c;
}

TableMeta viewOf(const std::string &name, const std::string &database, const std::string &schema)
{
    TableMeta view;
    view.database = database;
    view.schema = schema;
    view.isView = true;
    view.name = name;
    view.sqlName = "__tds_sys_" + name;
    return view;
}

// The file's size in the server's 8-KB pages, rounded up; 0 for a file that is not there (the
// rollback journal between transactions).
std::int64_t pagesOf(const std::filesystem::path &file)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    return error ? 0 : (static_cast<std::int64_t>(bytes) + kPageBytes - 1) / kPageBytes;
}

// The data file is the database's SQLite file; its rollback journal stands for the log, whose
// size is at least the one the conditions present. Both grow as the server's defaults do (the
// data file by 1 MB, the log by 10 percent), the data file without limit.
TableMeta databaseFiles(const DatabaseEntry &entry, const std::string &sqlSchema,
                        const ServerConditions &conditions)
{
    TableMeta view = viewOf("database_files", entry.name, sqlSchema);
    const std::filesystem::path journal = entry.file.string() + "-journal";
    const auto row = [&](int id, int type, const char *typeDesc, const std::string &name,
                         const std::filesystem::path &file) {
        return "SELECT " + std::to_string(id) + " AS file_id, " + std::to_string(type)
            + " AS type, '" + typeDesc + "' AS type_desc, " + (type == 0 ? "1" : "0")
            + " AS data_space_id, " + quoteLiteral(name) + " AS name, "
            + quoteLiteral(std::filesystem::absolute(file).string())
            + " AS physical_name, 0 AS state, 'ONLINE' AS state_desc, "
            + std::to_string(type == 0
                                 ? pagesOf(file)
                                 : std::max<std::int64_t>(pagesOf(file), conditions.logSizePages))
            + " AS size, " + std::to_string(type == 0 ? -1 : conditions.logMaxSizePages.load())
            + " AS max_size, " + (type == 0 ? "128 AS growth, 0" : "10 AS growth, 1")
            + " AS is_percent_growth";
    };
    view.sqlSource = "(" + row(1, 0, "ROWS", entry.name, entry.file) + " UNION ALL "
        + row(2, 1, "LOG", entry.name + "_log", journal) + ")";
    view.columns = {column("file_id", makeType(TypeId::Int)),
                    column("type", makeType(TypeId::TinyInt)),
                    column("type_desc", makeType(TypeId::NVarChar, 60)),
                    column("data_space_id", makeType(TypeId::Int)),
                    column("name", makeType(TypeId::NVarChar, 128)),
                    column("physical_name", makeType(TypeId::NVarChar, 260)),
                    column("state", makeType(TypeId::TinyInt)),
                    column("state_desc", makeType(TypeId::NVarChar, 60)),
                    column("size", makeType(TypeId::Int)),
                    column("max_size", makeType(TypeId::Int)),
                    column("growth", makeType(TypeId::Int)),
                    column("is_percent_growth", makeType(TypeId::Bit))};
    return view;
}

ColumnMeta nullableColumn(const char *name, SqlType type)
{
    ColumnMeta c = column(name, type);
    c.nullable = true;
    return c;
}

// A view over rows worked out now: each row's values as SQLite literals, in the columns' order.
TableMeta literalRows(TableMeta view, const std::vector<std::vector<std::string>> &rows)
{
    const auto select = [&](const std::vector<std::string> &values) {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < view.columns.size(); ++i)
            sql += (i ? ", " : "") + values[i] + " AS " + quoteIdentifier(view.columns[i].name);
        return sql;
    };
    std::string source;
    for (const auto &row : rows)
        source += (source.empty() ? "" : " UNION ALL ") + select(row);
    if (source.empty())
        source = select(std::vector<std::string>(view.columns.size(), "NULL")) + " WHERE 0";
    view.sqlSource = "(" + source + ")";
    return view;
}

std::string textOrNull(const std::string &text)
{
    return text.empty() ? "NULL" : quoteLiteral(text);
}

// nchar(n): the text followed by blanks up to n characters.
std::string padded(const std::string &text, std::size_t length)
{
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return quoteLiteral(text + std::string(length > characters ? length - characters : 0, ' '));
}

// The partition's id and its hobt_id, the same number, as on the server since 2005.
std::string partitionIdOf(std::int64_t objectId, std::int64_t indexId)
{
    return std::to_string(72057594037927936LL + objectId * 1024 + indexId);
}

bool hasIndexRecord(Connection &connection, const std::string &sqlSchema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + quoteIdentifier(sqlSchema)
                       + ".sqlite_master WHERE type = 'table' AND name = '__tds_indexes'");
    return find.step();
}

struct StoredTable
{
    std::int64_t objectId = 0;
    std::string name;
    int indexId = 0; // of its heap (0) or clustered index (1)
};

std::vector<StoredTable> storedTables(Connection &connection, const std::string &sqlSchema)
{
    const std::string s = quoteIdentifier(sqlSchema) + ".";
    Statement read(connection,
                   "SELECT o.id, o.name, "
                       + std::string(hasIndexRecord(connection, sqlSchema)
                                         ? "EXISTS (SELECT 1 FROM " + s
                                             + "__tds_indexes i WHERE i.object_id = o.id AND "
                                               "i.index_id = 1)"
                                         : "0")
                       + " FROM " + s + "__tds_objects o ORDER BY o.id");
    std::vector<StoredTable> tables;
    while (read.step())
        tables.push_back({read.integer(0), read.text(1), read.integer(2) != 0 ? 1 : 0});
    return tables;
}

// One partition for each table's heap or clustered index and one for each other index, with the
// rows it holds counted now (a filtered index holds the rows inside its filter). Counting is
// exact, where the server's figure may lag behind its table.
TableMeta partitions(Connection &connection, const DatabaseEntry &entry,
                     const std::string &sqlSchema)
{
    TableMeta view = viewOf("partitions", entry.name, sqlSchema);
    const std::string s = quoteIdentifier(sqlSchema) + ".";
    std::string rows;
    const auto add = [&](std::int64_t objectId, std::int64_t indexId, const std::string &table,
                         const std::string &filter) {
        const std::string id = partitionIdOf(objectId, indexId);
        rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT " + id
            + " AS partition_id, " + std::to_string(objectId) + " AS object_id, "
            + std::to_string(indexId) + " AS index_id, 1 AS partition_number, " + id
            + " AS hobt_id, (SELECT count(*) FROM " + s + quoteIdentifier(table)
            + (filter.empty() ? "" : " WHERE " + filter)
            + ") AS rows, 0 AS data_compression, 'NONE' AS data_compression_desc";
    };
    std::map<std::int64_t, std::string> names;
    for (const StoredTable &table : storedTables(connection, sqlSchema)) {
        names[table.objectId] = table.name;
        add(table.objectId, table.indexId, table.name, {});
    }
    if (hasIndexRecord(connection, sqlSchema)) {
        Statement indexes(connection,
                          "SELECT object_id, index_id, coalesce(filter_sql, '') FROM " + s
                              + "__tds_indexes WHERE index_id > 1 ORDER BY 1, 2");
        while (indexes.step())
            add(indexes.integer(0), indexes.integer(1), names[indexes.integer(0)], indexes.text(2));
    }
    view.sqlSource = rows.empty()
        ? "(SELECT 0 AS partition_id, 0 AS object_id, 0 AS index_id, 0 AS partition_number, 0 AS "
          "hobt_id, 0 AS rows, 0 AS data_compression, '' AS data_compression_desc WHERE 0)"
        : "(" + rows + ")";
    view.columns = {column("partition_id", makeType(TypeId::BigInt)),
                    column("object_id", makeType(TypeId::Int)),
                    column("index_id", makeType(TypeId::Int)),
                    column("partition_number", makeType(TypeId::Int)),
                    column("hobt_id", makeType(TypeId::BigInt)),
                    column("rows", makeType(TypeId::BigInt)),
                    column("data_compression", makeType(TypeId::TinyInt)),
                    column("data_compression_desc", makeType(TypeId::NVarChar, 60))};
    return view;
}

// Bytes of SQLite pages by table, its indexes included, read with SQLite's dbstat.
std::map<std::string, std::int64_t> tableBytes(Connection &connection, const std::string &sqlSchema)
{
    std::map<std::string, std::int64_t> bytes;
    try {
        Statement read(connection,
                       "SELECT m.tbl_name, sum(d.pgsize) FROM dbstat(" + quoteLiteral(sqlSchema)
                           + ") d JOIN " + quoteIdentifier(sqlSchema)
                           + ".sqlite_master m ON m.name = d.name GROUP BY m.tbl_name");
        while (read.step())
            bytes[foldCase(read.text(0))] = read.integer(1);
    } catch (const SqliteError &) {
        throw errors::notSupported("sys.allocation_units on a SQLite built without dbstat");
    }
    return bytes;
}

// One IN_ROW_DATA unit for each partition. A table's heap or clustered index holds all of the
// table's pages, its indexes' included: the pages SQLite uses for them in 8-KB pages, rounded
// up. The other indexes' partitions show none.
TableMeta allocationUnits(Connection &connection, const DatabaseEntry &entry,
                          const std::string &sqlSchema)
{
    TableMeta view = viewOf("allocation_units", entry.name, sqlSchema);
    view.columns = {column("allocation_unit_id", makeType(TypeId::BigInt)),
                    column("type", makeType(TypeId::TinyInt)),
                    column("type_desc", makeType(TypeId::NVarChar, 60)),
                    column("container_id", makeType(TypeId::BigInt)),
                    column("data_space_id", makeType(TypeId::Int)),
                    column("total_pages", makeType(TypeId::BigInt)),
                    column("used_pages", makeType(TypeId::BigInt)),
                    column("data_pages", makeType(TypeId::BigInt))};
    const std::map<std::string, std::int64_t> bytes = tableBytes(connection, sqlSchema);
    std::vector<std::vector<std::string>> rows;
    for (const StoredTable &table : storedTables(connection, sqlSchema)) {
        const auto found = bytes.find(foldCase(table.name));
        const std::string pages = std::to_string(
            found == bytes.end() ? 0 : (found->second + kPageBytes - 1) / kPageBytes);
        const std::string id = partitionIdOf(table.objectId, table.indexId);
        rows.push_back({id, "1", "'IN_ROW_DATA'", id, "1", pages, pages, pages});
    }
    return literalRows(std::move(view), rows);
}

} // namespace

std::optional<TableMeta> databaseView(Connection &connection, const std::string &schemaPart,
                                      const std::string &name, const DatabaseEntry &entry,
                                      const std::string &sqlSchema,
                                      const ServerConditions &conditions)
{
    if (!sql::equalsIgnoreCase(schemaPart, "sys"))
        return std::nullopt;
    if (sql::equalsIgnoreCase(name, "database_files"))
        return databaseFiles(entry, sqlSchema, conditions);
    if (sql::equalsIgnoreCase(name, "partitions"))
        return partitions(connection, entry, sqlSchema);
    if (sql::equalsIgnoreCase(name, "allocation_units"))
        return allocationUnits(connection, entry, sqlSchema);
    return std::nullopt;
}

std::int64_t dataPagesUsed(Connection &connection, const std::string &sqlSchema)
{
    const std::string s = quoteIdentifier(sqlSchema) + ".";
    const auto pragma = [&](const char *name) {
        Statement read(connection, "PRAGMA " + s + name);
        return read.step() ? read.integer(0) : 0;
    };
    const std::int64_t bytes
        = (pragma("page_count") - pragma("freelist_count")) * pragma("page_size");
    return (bytes + kPageBytes - 1) / kPageBytes;
}

std::int64_t logPagesUsed(const DatabaseEntry &entry)
{
    return pagesOf(entry.file.string() + "-journal");
}

TableMeta execSessions(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       bool withDatabaseId)
{
    TableMeta view = viewOf("dm_exec_sessions", "master", "main");
    view.columns = {column("session_id", makeType(TypeId::SmallInt)),
                    column("login_time", makeType(TypeId::DateTime)),
                    nullableColumn("host_name", makeType(TypeId::NVarChar, 128)),
                    nullableColumn("program_name", makeType(TypeId::NVarChar, 128)),
                    column("login_name", makeType(TypeId::NVarChar, 128)),
                    column("original_login_name", makeType(TypeId::NVarChar, 128)),
                    column("status", makeType(TypeId::NVarChar, 30)),
                    column("is_user_process", makeType(TypeId::Bit))};
    if (withDatabaseId)
        view.columns.push_back(column("database_id", makeType(TypeId::SmallInt)));
    std::vector<std::vector<std::string>> rows;
    for (const SessionRow &session : sessions) {
        const std::string login = quoteLiteral(session.internal ? "sa" : session.login);
        std::vector<std::string> row = {std::to_string(session.id),
                                        quoteLiteral(session.loginTime),
                                        session.internal ? "NULL" : textOrNull(session.hostName),
                                        session.internal ? "NULL" : textOrNull(session.programName),
                                        login,
                                        login,
                                        session.running ? "'running'" : "'sleeping'",
                                        session.internal ? "0" : "1"};
        if (withDatabaseId)
            row.push_back(std::to_string(databaseId(session.database)));
        rows.push_back(std::move(row));
    }
    return literalRows(std::move(view), rows);
}

namespace {

const LockWait *waitOf(const std::vector<LockWait> &waits, int session)
{
    for (const LockWait &wait : waits)
        if (wait.session == session)
            return &wait;
    return nullptr;
}

std::string waitType(const LockWait &wait)
{
    return "LCK_M_" + wait.mode;
}

std::int64_t waitedMilliseconds(const LockWait &wait)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - wait.since)
        .count();
}

// As the server writes an object lock's resource; the database alone while the table is not
// known yet.
std::string waitResource(const LockWait &wait)
{
    if (wait.objectId == 0)
        return "DATABASE: " + std::to_string(wait.databaseId) + " ";
    return "OBJECT: " + std::to_string(wait.databaseId) + ":" + std::to_string(wait.objectId)
        + ":0 ";
}

} // namespace

TableMeta execRequests(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       const std::vector<LockWait> &waits)
{
    TableMeta view = viewOf("dm_exec_requests", "master", "main");
    view.columns = {column("session_id", makeType(TypeId::SmallInt)),
                    column("request_id", makeType(TypeId::Int)),
                    column("status", makeType(TypeId::NVarChar, 30)),
                    column("command", makeType(TypeId::NVarChar, 32)),
                    column("database_id", makeType(TypeId::SmallInt)),
                    nullableColumn("blocking_session_id", makeType(TypeId::SmallInt)),
                    nullableColumn("wait_type", makeType(TypeId::NVarChar, 60)),
                    column("wait_time", makeType(TypeId::Int)),
                    column("wait_resource", makeType(TypeId::NVarChar, 256))};
    std::vector<std::vector<std::string>> rows;
    for (const SessionRow &session : sessions) {
        if (!session.running)
            continue;
        const LockWait *wait = waitOf(waits, session.id);
        rows.push_back({std::to_string(session.id), "0",
                        wait ? "'suspended'" : "'running'", quoteLiteral(session.command),
                        std::to_string(databaseId(session.database)),
                        std::to_string(wait ? wait->blocker : 0),
                        wait ? quoteLiteral(waitType(*wait)) : "NULL",
                        wait ? std::to_string(waitedMilliseconds(*wait)) : "0",
                        quoteLiteral(wait ? waitResource(*wait) : "")});
    }
    return literalRows(std::move(view), rows);
}

TableMeta tranLocks(const std::vector<SessionRow> &sessions,
                    const std::function<int(const std::string &)> &databaseId,
                    const std::vector<HeldLock> &held, const std::vector<LockWait> &waits)
{
    TableMeta view = viewOf("dm_tran_locks", "master", "main");
    view.columns = {column("resource_type", makeType(TypeId::NVarChar, 60)),
                    column("resource_subtype", makeType(TypeId::NVarChar, 60)),
                    column("resource_database_id", makeType(TypeId::Int)),
                    column("resource_description", makeType(TypeId::NVarChar, 256)),
                    nullableColumn("resource_associated_entity_id", makeType(TypeId::BigInt)),
                    column("request_mode", makeType(TypeId::NVarChar, 60)),
                    column("request_type", makeType(TypeId::NVarChar, 60)),
                    column("request_status", makeType(TypeId::NVarChar, 60)),
                    column("request_session_id", makeType(TypeId::Int)),
                    column("request_owner_type", makeType(TypeId::NVarChar, 60))};
    std::vector<std::vector<std::string>> rows;
    const auto row = [&](const char *type, int database, std::int64_t entity, const std::string &mode,
                         const char *status, int session, const char *owner) {
        rows.push_back({quoteLiteral(type), "''", std::to_string(database), "''",
                        std::to_string(entity), quoteLiteral(mode), "'LOCK'", quoteLiteral(status),
                        std::to_string(session), quoteLiteral(owner)});
    };
    for (const SessionRow &session : sessions) {
        const int database = databaseId(session.database);
        if (!session.internal && database != 1)
            row("DATABASE", database, 0, "S", "GRANT", session.id,
                "SHARED_TRANSACTION_WORKSPACE");
    }
    for (const HeldLock &lock : held)
        row("OBJECT", lock.databaseId, lock.objectId, lock.mode, "GRANT", lock.session,
            "TRANSACTION");
    for (const LockWait &wait : waits)
        if (wait.objectId != 0)
            row("OBJECT", wait.databaseId, wait.objectId, wait.mode, "WAIT", wait.session,
                "TRANSACTION");
    return literalRows(std::move(view), rows);
}

TableMeta sysprocesses(const std::vector<SessionRow> &sessions,
                       const std::function<int(const std::string &)> &databaseId,
                       const std::vector<LockWait> &waits)
{
    TableMeta view = viewOf("sysprocesses", "master", "main");
    view.columns = {column("spid", makeType(TypeId::SmallInt)),
                    column("kpid", makeType(TypeId::SmallInt)),
                    column("blocked", makeType(TypeId::SmallInt)),
                    column("dbid", makeType(TypeId::SmallInt)),
                    column("ecid", makeType(TypeId::SmallInt)),
                    column("login_time", makeType(TypeId::DateTime)),
                    column("status", makeType(TypeId::NChar, 30)),
                    column("hostname", makeType(TypeId::NChar, 128)),
                    column("program_name", makeType(TypeId::NChar, 128)),
                    column("hostprocess", makeType(TypeId::NChar, 10)),
                    column("cmd", makeType(TypeId::NChar, 16)),
                    column("loginame", makeType(TypeId::NChar, 128)),
                    column("waittime", makeType(TypeId::BigInt)),
                    column("lastwaittype", makeType(TypeId::NChar, 32)),
                    column("waitresource", makeType(TypeId::NChar, 256))};
    std::vector<std::vector<std::string>> rows;
    for (const SessionRow &session : sessions) {
        const LockWait *wait = waitOf(waits, session.id);
        rows.push_back({std::to_string(session.id), "0",
                        std::to_string(wait ? wait->blocker : 0),
                        std::to_string(databaseId(session.database)), "0",
                        quoteLiteral(session.loginTime),
                        padded(session.internal      ? "background"
                                   : session.running ? "runnable"
                                                     : "sleeping",
                               30),
                        padded(session.internal ? "" : session.hostName, 128),
                        padded(session.internal ? "" : session.programName, 128), padded("", 10),
                        padded(session.running ? session.command : "AWAITING COMMAND", 16),
                        padded(session.internal ? "sa" : session.login, 128),
                        std::to_string(wait ? waitedMilliseconds(*wait) : 0),
                        padded(wait ? waitType(*wait) : "MISCELLANEOUS", 32),
                        padded(wait ? waitResource(*wait) : "", 256)});
    }
    return literalRows(std::move(view), rows);
}

TableMeta volumeStats(const DatabaseEntry *entry, std::int64_t fileId)
{
    TableMeta view = viewOf("dm_os_volume_stats", "master", "main");
    view.columns = {column("database_id", makeType(TypeId::Int)),
                    column("file_id", makeType(TypeId::Int)),
                    column("volume_mount_point", makeType(TypeId::NVarChar, 512)),
                    column("volume_id", makeType(TypeId::NVarChar, 512)),
                    column("logical_volume_name", makeType(TypeId::NVarChar, 512)),
                    column("file_system_type", makeType(TypeId::NVarChar, 512)),
                    column("total_bytes", makeType(TypeId::BigInt)),
                    column("available_bytes", makeType(TypeId::BigInt)),
                    column("supports_compression", makeType(TypeId::Bit)),
                    column("supports_alternate_streams", makeType(TypeId::Bit)),
                    column("supports_sparse_files", makeType(TypeId::Bit)),
                    column("is_read_only", makeType(TypeId::Bit)),
                    column("is_compressed", makeType(TypeId::Bit))};
    std::vector<std::vector<std::string>> rows;
    if (entry && (fileId == 1 || fileId == 2)) {
        const std::filesystem::path folder = std::filesystem::absolute(entry->file).parent_path();
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        if (!error)
            rows.push_back({std::to_string(entry->id), std::to_string(fileId),
                            quoteLiteral(folder.string() + "/"), "''", "''", "''",
                            std::to_string(space.capacity), std::to_string(space.available), "0",
                            "0", "1", "0", "0"});
    }
    return literalRows(std::move(view), rows);
}

TableMeta currentTransaction(std::int64_t transactionId)
{
    TableMeta view = viewOf("dm_tran_current_transaction", "master", "main");
    view.sqlSource = "(SELECT " + std::to_string(transactionId)
        + " AS transaction_id, 0 AS transaction_sequence_num, 0 AS transaction_is_snapshot)";
    view.columns = {column("transaction_id", makeType(TypeId::BigInt)),
                    column("transaction_sequence_num", makeType(TypeId::BigInt)),
                    column("transaction_is_snapshot", makeType(TypeId::Bit))};
    return view;
}

TableMeta connections(int sessionId)
{
    TableMeta view = viewOf("dm_exec_connections", "master", "main");
    // TDS 7.4 as the server numbers it in protocol_version.
    view.sqlSource = "(SELECT " + std::to_string(sessionId) + " AS session_id, "
        + std::to_string(sessionId)
        + " AS most_recent_session_id, 'TCP' AS net_transport, 'TSQL' AS protocol_type, "
          "1946157060 AS protocol_version, 'FALSE' AS encrypt_option, 'SQL' AS auth_scheme)";
    view.columns = {column("session_id", makeType(TypeId::Int)),
                    column("most_recent_session_id", makeType(TypeId::Int)),
                    column("net_transport", makeType(TypeId::NVarChar, 40)),
                    column("protocol_type", makeType(TypeId::NVarChar, 40)),
                    column("protocol_version", makeType(TypeId::Int)),
                    column("encrypt_option", makeType(TypeId::NVarChar, 40)),
                    column("auth_scheme", makeType(TypeId::NVarChar, 40))};
    return view;
}

} // namespace tdslite::engine::stateviews
