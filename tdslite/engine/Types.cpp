#include "Types.h"

#include "Failure.h"

#include <charconv>

namespace tdslite::engine {

SqlType makeType(TypeId id, std::int32_t length, std::uint8_t precision, std::uint8_t scale)
{
    SqlType t;
    t.column.id = id;
    t.column.length = length;
    t.column.precision = precision;
    t.column.scale = scale;
    return t;
}

std::optional<SqlType> resolveType(const sql::TypeName &name)
{
    const std::string &n = name.name;
    auto lengthOr = [&](int fallback) { return name.length.value_or(fallback); };
    if (n == "int" || n == "integer")
        return makeType(TypeId::Int);
    if (n == "bigint")
        return makeType(TypeId::BigInt);
    if (n == "smallint")
        return makeType(TypeId::SmallInt);
    if (n == "tinyint")
        return makeType(TypeId::TinyInt);
    if (n == "bit")
        return makeType(TypeId::Bit);
    if (n == "decimal" || n == "numeric" || n == "dec") {
        int precision = name.precision.value_or(name.length.value_or(18));
        int scale = name.scale.value_or(0);
        if (precision < 1 || precision > 38 || scale < 0 || scale > precision)
            return std::nullopt;
        SqlType t = makeType(TypeId::Decimal, 0, static_cast<std::uint8_t>(precision),
                             static_cast<std::uint8_t>(scale));
        t.numericSpelling = n == "numeric";
        return t;
    }
    if (n == "money")
        return makeType(TypeId::Money, 0, 19, 4);
    if (n == "smallmoney")
        return makeType(TypeId::Money, 0, kSmallMoneyPrecision, 4);
    if (n == "float")
        return makeType(TypeId::Float);
    if (n == "real")
        return makeType(TypeId::Real);
    if (n == "char" || n == "character")
        return makeType(TypeId::Char, lengthOr(1));
    if (n == "varchar")
        return makeType(TypeId::VarChar, lengthOr(1));
    if (n == "nchar")
        return makeType(TypeId::NChar, lengthOr(1));
    if (n == "nvarchar")
        return makeType(TypeId::NVarChar, lengthOr(1));
    if (n == "text" || n == "ntext") {
        SqlType t = makeType(n == "text" ? TypeId::VarChar : TypeId::NVarChar, kMaxLength);
        t.largeObjectSpelling = true;
        return t;
    }
    if (n == "sysname") // the server's alias type for names, nvarchar(128) NOT NULL
        return makeType(TypeId::NVarChar, 128);
    if (n == "datetime")
        return makeType(TypeId::DateTime);
    if (n == "smalldatetime")
        return makeType(TypeId::DateTime, 0, kSmallDateTimePrecision);
    if (n == "date")
        return makeType(TypeId::DateTime, 0, kDatePrecision);
    // The server's other date and time types: refused rather than taken for unknown names.
    if (n == "datetime2" || n == "time" || n == "datetimeoffset")
        throw errors::notSupported("the " + n + " type");
    if (n == "binary")
        return makeType(TypeId::Binary, lengthOr(1));
    if (n == "varbinary")
        return makeType(TypeId::VarBinary, lengthOr(1));
    if (n == "image")
        return makeType(TypeId::Image, kMaxLength);
    return std::nullopt;
}

std::string typeName(TypeId id, bool numericSpelling)
{
    switch (id) {
    case TypeId::TinyInt:
        return "tinyint";
    case TypeId::SmallInt:
        return "smallint";
    case TypeId::Int:
        return "int";
    case TypeId::BigInt:
        return "bigint";
    case TypeId::Bit:
        return "bit";
    case TypeId::Decimal:
        return numericSpelling ? "numeric" : "decimal";
    case TypeId::Money:
        return "money";
    case TypeId::Float:
        return "float";
    case TypeId::Real:
        return "real";
    case TypeId::Char:
        return "char";
    case TypeId::VarChar:
        return "varchar";
    case TypeId::NChar:
        return "nchar";
    case TypeId::NVarChar:
        return "nvarchar";
    case TypeId::DateTime:
        return "datetime";
    case TypeId::Binary:
        return "binary";
    case TypeId::VarBinary:
        return "varbinary";
    case TypeId::Image:
        return "image";
    }
    return "int";
}

bool isSmallMoney(const ColumnType &type)
{
    return type.id == TypeId::Money && type.precision == kSmallMoneyPrecision;
}

bool isSmallDateTime(const ColumnType &type)
{
    return type.id == TypeId::DateTime && type.precision == kSmallDateTimePrecision;
}

bool isDateOnly(const ColumnType &type)
{
    return type.id == TypeId::DateTime && type.precision == kDatePrecision;
}

std::string typeName(const ColumnType &type, bool numericSpelling)
{
    if (isSmallMoney(type))
        return "smallmoney";
    if (isSmallDateTime(type))
        return "smalldatetime";
    if (isDateOnly(type))
        return "date";
    return typeName(type.id, numericSpelling);
}

std::string declaredTypeName(const SqlType &type)
{
    if (type.largeObjectSpelling)
        return isUnicode(type.column.id) ? "ntext" : "text";
    return typeName(type.column, type.numericSpelling);
}

std::string typeDisplay(const SqlType &type)
{
    std::string name = typeName(type.column, type.numericSpelling);
    const ColumnType &c = type.column;
    if (isText(c.id) || c.id == TypeId::Binary || c.id == TypeId::VarBinary)
        return name + "(" + (c.length == kMaxLength ? std::string("max") : std::to_string(c.length))
            + ")";
    if (c.id == TypeId::Decimal)
        return name + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    return name;
}

bool isInteger(TypeId id)
{
    return id == TypeId::TinyInt || id == TypeId::SmallInt || id == TypeId::Int
        || id == TypeId::BigInt || id == TypeId::Bit;
}

bool isExactNumeric(TypeId id)
{
    return id == TypeId::Decimal || id == TypeId::Money;
}

bool isNumeric(TypeId id)
{
    return isInteger(id) || isExactNumeric(id) || id == TypeId::Float || id == TypeId::Real;
}

bool isText(TypeId id)
{
    return id == TypeId::Char || id == TypeId::VarChar || id == TypeId::NChar
        || id == TypeId::NVarChar;
}

bool isUnicode(TypeId id)
{
    return id == TypeId::NChar || id == TypeId::NVarChar;
}

bool isFixedLength(TypeId id)
{
    return id == TypeId::Char || id == TypeId::NChar || id == TypeId::Binary;
}

bool isBinary(TypeId id)
{
    return id == TypeId::Binary || id == TypeId::VarBinary || id == TypeId::Image;
}

int precedence(TypeId id)
{
    switch (id) {
    case TypeId::DateTime:
        return 20;
    case TypeId::Float:
        return 19;
    case TypeId::Real:
        return 18;
    case TypeId::Decimal:
        return 17;
    case TypeId::Money:
        return 16;
    case TypeId::BigInt:
        return 15;
    case TypeId::Int:
        return 14;
    case TypeId::SmallInt:
        return 13;
    case TypeId::TinyInt:
        return 12;
    case TypeId::Bit:
        return 11;
    case TypeId::Image:
        return 10;
    case TypeId::NVarChar:
        return 9;
    case TypeId::NChar:
        return 8;
    case TypeId::VarChar:
        return 7;
    case TypeId::Char:
        return 6;
    case TypeId::VarBinary:
        return 5;
    case TypeId::Binary:
        return 4;
    }
    return 0;
}

const char *storageType(TypeId id)
{
    if (isInteger(id))
        return "INTEGER";
    if (isNumeric(id))
        return "REAL";
    if (isBinary(id))
        return "BLOB";
    if (id == TypeId::DateTime)
        return "TEXT";
    return "TEXT COLLATE tdsci";
}

int systemTypeId(const SqlType &type)
{
    switch (type.column.id) {
    case TypeId::TinyInt:
        return 48;
    case TypeId::SmallInt:
        return 52;
    case TypeId::Int:
        return 56;
    case TypeId::BigInt:
        return 127;
    case TypeId::Bit:
        return 104;
    case TypeId::Decimal:
        return type.numericSpelling ? 108 : 106;
    case TypeId::Money:
        return isSmallMoney(type.column) ? 122 : 60;
    case TypeId::Float:
        return 62;
    case TypeId::Real:
        return 59;
    case TypeId::Char:
        return 175;
    case TypeId::VarChar:
        return type.largeObjectSpelling ? 35 : 167;
    case TypeId::NChar:
        return 239;
    case TypeId::NVarChar:
        return type.largeObjectSpelling ? 99 : 231;
    case TypeId::DateTime:
        return isSmallDateTime(type.column) ? 58 : isDateOnly(type.column) ? 40 : 61;
    case TypeId::Binary:
        return 173;
    case TypeId::VarBinary:
        return 165;
    case TypeId::Image:
        return 34;
    }
    return 56;
}

int byteLength(const SqlType &type)
{
    const ColumnType &c = type.column;
    if (type.largeObjectSpelling)
        return 16;
    switch (c.id) {
    case TypeId::TinyInt:
    case TypeId::Bit:
        return 1;
    case TypeId::SmallInt:
        return 2;
    case TypeId::Int:
    case TypeId::Real:
        return 4;
    case TypeId::BigInt:
    case TypeId::Float:
        return 8;
    case TypeId::DateTime:
        return isSmallDateTime(c) ? 4 : isDateOnly(c) ? 3 : 8;
    case TypeId::Money:
        return c.precision <= 10 ? 4 : 8;
    case TypeId::Decimal:
        return c.precision <= 9 ? 5 : c.precision <= 19 ? 9 : c.precision <= 28 ? 13 : 17;
    case TypeId::Image:
        return 16;
    case TypeId::NChar:
    case TypeId::NVarChar:
        return c.length == kMaxLength ? -1 : c.length * 2;
    default:
        return c.length == kMaxLength ? -1 : c.length;
    }
}

std::string encodeType(const ColumnType &type)
{
    return std::to_string(static_cast<int>(type.id)) + "," + std::to_string(type.length) + ","
        + std::to_string(type.precision) + "," + std::to_string(type.scale);
}

ColumnType decodeType(std::string_view text, std::size_t *consumed)
{
    ColumnType type;
    int fields[4] = {0, 0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), fields[i]);
        (void)ec;
        pos = static_cast<std::size_t>(end - text.data());
        if (pos < text.size() && text[pos] == ',')
            ++pos;
    }
    type.id = static_cast<TypeId>(fields[0]);
    type.length = fields[1];
    type.precision = static_cast<std::uint8_t>(fields[2]);
    type.scale = static_cast<std::uint8_t>(fields[3]);
    if (consumed)
        *consumed = pos;
    return type;
}

} // namespace tdslite::engine
