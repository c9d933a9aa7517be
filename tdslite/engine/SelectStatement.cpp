// SELECT: the translated query runs in SQLite and its rows stream to the client as they come.

#include "EngineSession.h"

#include "Conversion.h"
#include "TextCodec.h"

namespace tdslite::engine {

namespace {

Value valueOf(sqlite3_stmt *statement, int index, const SqlType &type)
{
    int storage = sqlite3_column_type(statement, index);
    if (storage == SQLITE_NULL)
        return std::monostate {};
    TypeId id = type.column.id;
    auto text = [&] {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    };
    if (isInteger(id)) {
        if (storage == SQLITE_INTEGER)
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
        return static_cast<std::int64_t>(sqlite3_column_double(statement, index));
    }
    if (isExactNumeric(id)) {
        double v = sqlite3_column_double(statement, index);
        return DecimalText {formatDecimal(v, type.column.scale)};
    }
    if (id == TypeId::Float || id == TypeId::Real)
        return sqlite3_column_double(statement, index);
    if (id == TypeId::DateTime)
        return dateTimeValue(text());
    if (isBinary(id)) {
        const auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(statement, index));
        int size = sqlite3_column_bytes(statement, index);
        return std::vector<std::uint8_t>(p, p + size);
    }
    return toUtf16(text());
}

ColumnInfo infoOf(const ResultColumn &column)
{
    ColumnInfo info;
    info.name = toUtf16(column.name);
    info.type = column.type.column;
    info.nullable = column.nullable;
    info.identity = column.identity;
    return info;
}

} // namespace

void EngineSession::execute(const sql::Select &select)
{
    if (!select.items.front().variable.empty()) {
        assignFromQuery(select);
        return;
    }
    TranslatedQuery query = Translator(*this).query(select);
    std::uint64_t rows = 0;
    atomically([&] {
        Statement statement(*connection_, query.sql);
        std::vector<ColumnInfo> columns;
        for (const ResultColumn &c : query.columns)
            columns.push_back(infoOf(c));
        sink_->beginResult(columns);
        std::vector<Value> values(query.columns.size());
        while (statement.step()) {
            for (std::size_t i = 0; i < query.columns.size(); ++i)
                values[i] = valueOf(statement.handle(), static_cast<int>(i), query.columns[i].type);
            sink_->row(values);
            ++rows;
        }
    });
    refreshRowCount(rows);
}

} // namespace tdslite::engine
