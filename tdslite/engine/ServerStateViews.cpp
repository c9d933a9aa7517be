#include "ServerStateViews.h"

#include "TextCodec.h"

#include "sql/Lexer.h"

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

// The data file is the database's SQLite file; its rollback journal stands for the log.
TableMeta databaseFiles(const DatabaseEntry &entry, const std::string &sqlSchema)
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
            + std::to_string(pagesOf(file)) + " AS size, -1 AS max_size, 0 AS growth";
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
                    column("growth", makeType(TypeId::Int))};
    return view;
}

bool hasIndexRecord(Connection &connection, const std::string &sqlSchema)
{
    Statement find(connection,
                   "SELECT 1 FROM " + quoteIdentifier(sqlSchema)
                       + ".sqlite_master WHERE type = 'table' AND name = '__tds_indexes'");
    return find.step();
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
        const std::string id = std::to_string(72057594037927936LL + objectId * 1024 + indexId);
        rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT " + id
            + " AS partition_id, " + std::to_string(objectId) + " AS object_id, "
            + std::to_string(indexId) + " AS index_id, 1 AS partition_number, " + id
            + " AS hobt_id, (SELECT count(*) FROM " + s + quoteIdentifier(table)
            + (filter.empty() ? "" : " WHERE " + filter)
            + ") AS rows, 0 AS data_compression, 'NONE' AS data_compression_desc";
    };
    const bool indexed = hasIndexRecord(connection, sqlSchema);
    Statement tables(connection,
                     "SELECT o.id, o.name, "
                         + std::string(indexed ? "EXISTS (SELECT 1 FROM " + s
                                               + "__tds_indexes i WHERE i.object_id = o.id AND "
                                                 "i.index_id = 1)"
                                               : "0")
                         + " FROM " + s + "__tds_objects o ORDER BY o.id");
    std::map<std::int64_t, std::string> names;
    while (tables.step()) {
        names[tables.integer(0)] = tables.text(1);
        add(tables.integer(0), tables.integer(2) != 0 ? 1 : 0, tables.text(1), {});
    }
    if (indexed) {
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

} // namespace

std::optional<TableMeta> databaseView(Connection &connection, const std::string &schemaPart,
                                      const std::string &name, const DatabaseEntry &entry,
                                      const std::string &sqlSchema)
{
    if (!sql::equalsIgnoreCase(schemaPart, "sys"))
        return std::nullopt;
    if (sql::equalsIgnoreCase(name, "database_files"))
        return databaseFiles(entry, sqlSchema);
    if (sql::equalsIgnoreCase(name, "partitions"))
        return partitions(connection, entry, sqlSchema);
    return std::nullopt;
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
