#pragma once

// The server's column types as the engine keeps them: declared names, storage in SQLite,
// catalogue codes, and the precedence that decides implicit conversions.

#include "backend/Backend.h"
#include "sql/Ast.h"

#include <optional>
#include <string>

namespace tdslite::engine {

// The declared type of a column or the inferred type of an expression. `decimalName` keeps
// "numeric" apart from "decimal" for the catalogue views.
struct SqlType
{
    ColumnType column;
    bool numericSpelling = false;
    // Declared text or ntext: stored as varchar(max) or nvarchar(max), catalogued as the server
    // catalogues text and ntext (their own type ids, max_length 16 for the pointer).
    bool largeObjectSpelling = false;

    bool operator==(const SqlType &other) const
    {
        return column.id == other.column.id && column.length == other.column.length
            && column.precision == other.column.precision && column.scale == other.column.scale;
    }
};

// Resolves a declared type; nullopt for a name the engine does not know (error 2715).
std::optional<SqlType> resolveType(const sql::TypeName &name);

// smallmoney, smalldatetime and date share money's and datetime's storage and conversions; the
// precision the server gives them tells them apart (datetime keeps precision 0).
inline constexpr std::uint8_t kSmallMoneyPrecision = 10;
inline constexpr std::uint8_t kSmallDateTimePrecision = 16;
inline constexpr std::uint8_t kDatePrecision = 10;
bool isSmallMoney(const ColumnType &type);
bool isSmallDateTime(const ColumnType &type);
bool isDateOnly(const ColumnType &type);

std::string typeName(TypeId id, bool numericSpelling = false);
// The name the server gives the type, smallmoney, smalldatetime and date included.
std::string typeName(const ColumnType &type, bool numericSpelling = false);
// The name a column's declaration gave its type, as sys.types names it.
std::string declaredTypeName(const SqlType &type);
// "varchar(20)", "decimal(18,2)", "nvarchar(max)".
std::string typeDisplay(const SqlType &type);

bool isInteger(TypeId id); // tinyint..bigint and bit
bool isExactNumeric(TypeId id); // decimal, money
bool isNumeric(TypeId id); // integers, exact and approximate numbers
bool isText(TypeId id);
bool isUnicode(TypeId id);
bool isFixedLength(TypeId id); // char, nchar, binary
bool isBinary(TypeId id);

// Higher wins when two types meet in an expression.
int precedence(TypeId id);

// The SQLite column type (its affinity) that stores values of this type.
const char *storageType(TypeId id);

// syscolumns.xtype / sys.columns.system_type_id and the byte length the catalogue reports.
int systemTypeId(const SqlType &type);
int byteLength(const SqlType &type);

// Text that a registered function parses back: "id,length,precision,scale".
std::string encodeType(const ColumnType &type);
ColumnType decodeType(std::string_view text, std::size_t *consumed = nullptr);

SqlType makeType(TypeId id, std::int32_t length = 0, std::uint8_t precision = 0,
                 std::uint8_t scale = 0);

} // namespace tdslite::engine
