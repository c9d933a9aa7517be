#pragma once

// The server's conversion rules between its types, on values as SQLite holds them. Used by
// the functions the engine registers in SQLite, so every row is converted inside one SQLite
// statement.

#include "backend/Backend.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tdslite::engine {

// A value as SQLite stores it: datetimes are text "YYYY-MM-DD HH:MM:SS.mmm", decimals REAL.
struct Cell
{
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // UTF-8 text or raw bytes

    static Cell null() { return {}; }
    static Cell ofInteger(std::int64_t v)
    {
        Cell c;
        c.kind = Kind::Integer;
        c.integer = v;
        return c;
    }
    static Cell ofReal(double v)
    {
        Cell c;
        c.kind = Kind::Real;
        c.real = v;
        return c;
    }
    static Cell ofText(std::string v)
    {
        Cell c;
        c.kind = Kind::Text;
        c.bytes = std::move(v);
        return c;
    }
    static Cell ofBlob(std::string v)
    {
        Cell c;
        c.kind = Kind::Blob;
        c.bytes = std::move(v);
        return c;
    }
};

// A failed conversion with the server's number and text. `abortsBatch` follows the server:
// failed conversions from text stop the batch and roll back its transaction, overflows end
// only the statement.
class ConversionError : public std::runtime_error
{
public:
    ConversionError(int number, const std::string &text, bool abortsBatch)
        : std::runtime_error(text), number_(number), abortsBatch_(abortsBatch)
    { }
    int number() const { return number_; }
    bool abortsBatch() const { return abortsBatch_; }

private:
    int number_;
    bool abortsBatch_;
};

// Converts `value` of type `from` to type `to` as CAST does: text longer than the target is
// cut. Throws ConversionError.
Cell convert(const Cell &value, const ColumnType &from, const ColumnType &to);

// Where a value is stored into a column: converts, then refuses NULL in a NOT NULL column (515)
// and text or bytes longer than the column (2628), naming the table ("db.dbo.t") and column.
struct StoreTarget
{
    ColumnType type;
    bool nullable = true;
    bool trimsTrailing = false; // see ColumnMeta::trimsTrailing
    std::string table;
    std::string column;
    const char *statement = "INSERT"; // "INSERT" or "UPDATE", for the 515 text
};
Cell store(const Cell &value, const ColumnType &from, const StoreTarget &target);

// Datetime text helpers. parseDateTime accepts the literal forms clients send and returns the
// canonical text; throws ConversionError 241/242.
std::string parseDateTime(const std::string &text);
DateTimeValue dateTimeValue(const std::string &canonical);
std::string dateTimeText(std::int64_t days, std::int64_t milliseconds);
std::string formatDecimal(double value, int scale);

// Days since 1900-01-01 and back, on the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
void civilFromDays(std::int64_t days, int &year, unsigned &month, unsigned &day);

} // namespace tdslite::engine
