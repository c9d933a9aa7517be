#include "TypeEncoding.h"

#include "CodePage.h"
#include "Collation.h"

#include <cmath>
#include <cstring>

namespace tdslite::wire {

namespace {

enum WireType : std::uint8_t {
    Image = 0x22,
    IntN = 0x26,
    BitN = 0x68,
    DecimalN = 0x6A,
    FloatN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
};

constexpr std::uint16_t kMaxMarker = 0xFFFF;
constexpr std::uint16_t kNullShortLength = 0xFFFF;
constexpr std::uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFFull;

std::uint8_t intWidth(TypeId id)
{
    switch (id) {
    case TypeId::TinyInt:
        return 1;
    case TypeId::SmallInt:
        return 2;
    case TypeId::Int:
        return 4;
    default:
        return 8;
    }
}

bool isMax(const ColumnType &type)
{
    return type.length == kMaxLength;
}

std::uint16_t declaredBytes(const ColumnType &type)
{
    if (isMax(type))
        return kMaxMarker;
    std::int64_t bytes = type.length;
    if (type.id == TypeId::NChar || type.id == TypeId::NVarChar)
        bytes *= 2;
    if (bytes <= 0 || bytes > 8000)
        throw ValueEncodingError("column length " + std::to_string(type.length)
                                 + " cannot be described on the wire");
    return static_cast<std::uint16_t>(bytes);
}

const char *kindName(const Value &value)
{
    static const char *const names[]
        = {"NULL", "integer", "float", "decimal", "text", "binary", "datetime"};
    return names[value.index()];
}

[[noreturn]] void mismatch(const ColumnType &type, const Value &value)
{
    throw ValueEncodingError(std::string("a ") + kindName(value)
                             + " value cannot be sent in a column of type id "
                             + std::to_string(static_cast<int>(type.id)));
}

void writeLittleEndian(ByteWriter &out, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void writePlp(ByteWriter &out, const std::uint8_t *data, std::size_t size)
{
    out.u64(size);
    if (size > 0) {
        out.u32(static_cast<std::uint32_t>(size));
        out.bytes(data, size);
    }
    out.u32(0);
}

// Text and binary share one shape: short length + bytes, or PLP for (max).
void writeVariable(ByteWriter &out, const ColumnType &type, Bytes bytes, std::uint8_t pad)
{
    if (isMax(type)) {
        writePlp(out, bytes.data(), bytes.size());
        return;
    }
    bool fixed = type.id == TypeId::Char || type.id == TypeId::NChar || type.id == TypeId::Binary;
    std::size_t width = declaredBytes(type);
    if (fixed && bytes.size() < width)
        bytes.resize(width, pad);
    if (bytes.size() > 0xFFFE)
        throw ValueEncodingError("value of " + std::to_string(bytes.size())
                                 + " bytes is too long for its column");
    out.u16(static_cast<std::uint16_t>(bytes.size()));
    out.bytes(bytes);
}

Bytes utf16Bytes(const std::u16string &text)
{
    Bytes bytes;
    ByteWriter(bytes).utf16(text);
    return bytes;
}

void writeNull(ByteWriter &out, const ColumnType &type)
{
    switch (type.id) {
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
        if (isMax(type))
            out.u64(kPlpNull);
        else
            out.u16(kNullShortLength);
        return;
    default:
        out.u8(0); // one-byte length 0; for image, an absent text pointer
    }
}

std::int64_t moneyUnits(const Value &value, const ColumnType &type)
{
    if (auto *i = std::get_if<std::int64_t>(&value))
        return *i * 10000;
    if (auto *d = std::get_if<DecimalText>(&value)) {
        EncodedDecimal e = scaleDecimal(d->text, 4, 19);
        auto magnitude = static_cast<std::int64_t>(e.magnitude);
        return e.negative ? -magnitude : magnitude;
    }
    mismatch(type, value);
}

} // namespace

std::uint8_t decimalStorageSize(std::uint8_t precision)
{
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

EncodedDecimal scaleDecimal(const std::string &text, std::uint8_t scale, std::uint8_t precision)
{
    EncodedDecimal result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        result.negative = text[i++] == '-';
    std::string digits;
    std::string fraction;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            seenDigit = true;
            (seenPoint ? fraction : digits) += c;
        } else {
            throw ValueEncodingError("'" + text + "' is not a decimal number");
        }
    }
    if (!seenDigit)
        throw ValueEncodingError("'" + text + "' is not a decimal number");

    bool roundUp = fraction.size() > scale && fraction[scale] >= '5';
    fraction.resize(scale, '0');
    std::string all = digits + fraction;
    std::size_t first = all.find_first_not_of('0');
    all = first == std::string::npos ? std::string() : all.substr(first);
    for (char c : all)
        result.magnitude = result.magnitude * 10 + static_cast<unsigned>(c - '0');
    if (roundUp)
        result.magnitude += 1;

    unsigned __int128 limit = 1;
    for (int d = 0; d < precision; ++d)
        limit *= 10;
    if (result.magnitude >= limit)
        throw ValueEncodingError("'" + text + "' does not fit decimal(" + std::to_string(precision)
                                 + "," + std::to_string(scale) + ")");
    if (result.magnitude == 0)
        result.negative = false;
    return result;
}

std::uint32_t millisecondsToTicks(std::int32_t milliseconds)
{
    return static_cast<std::uint32_t>((static_cast<std::int64_t>(milliseconds) * 3 + 5) / 10);
}

void writeTypeInfo(ByteWriter &out, const ColumnType &type)
{
    switch (type.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt:
        out.u8(IntN);
        out.u8(intWidth(type.id));
        return;
    case TypeId::Bit:
        out.u8(BitN);
        out.u8(1);
        return;
    case TypeId::Decimal:
        out.u8(DecimalN);
        out.u8(decimalStorageSize(type.precision));
        out.u8(type.precision);
        out.u8(type.scale);
        return;
    case TypeId::Money:
        out.u8(MoneyN);
        out.u8(8);
        return;
    case TypeId::Float:
        out.u8(FloatN);
        out.u8(8);
        return;
    case TypeId::Real:
        out.u8(FloatN);
        out.u8(4);
        return;
    case TypeId::DateTime:
        out.u8(DateTimeN);
        out.u8(8);
        return;
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar: {
        static const std::uint8_t codes[] = {BigChar, BigVarChar, NChar, NVarChar};
        std::uint8_t code = codes[static_cast<int>(type.id) - static_cast<int>(TypeId::Char)];
        if (isMax(type) && (type.id == TypeId::Char || type.id == TypeId::NChar))
            throw ValueEncodingError("a fixed-length text column cannot be (max)");
        out.u8(code);
        out.u16(declaredBytes(type));
        out.bytes(kServerCollation.data(), kServerCollation.size());
        return;
    }
    case TypeId::Binary:
    case TypeId::VarBinary:
        if (isMax(type) && type.id == TypeId::Binary)
            throw ValueEncodingError("a fixed-length binary column cannot be (max)");
        out.u8(type.id == TypeId::Binary ? BigBinary : BigVarBinary);
        out.u16(declaredBytes(type));
        return;
    case TypeId::Image:
        out.u8(Image);
        out.u32(0x7FFFFFFF);
        return;
    }
    throw ValueEncodingError("unknown column type id " + std::to_string(static_cast<int>(type.id)));
}

void writeValue(ByteWriter &out, const ColumnType &type, const Value &value)
{
    if (std::holds_alternative<std::monostate>(value)) {
        writeNull(out, type);
        return;
    }
    switch (type.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt:
    case TypeId::Bit: {
        auto *v = std::get_if<std::int64_t>(&value);
        if (!v)
            mismatch(type, value);
        std::uint8_t width = type.id == TypeId::Bit ? 1 : intWidth(type.id);
        std::uint64_t bits = type.id == TypeId::Bit ? (*v != 0) : static_cast<std::uint64_t>(*v);
        out.u8(width);
        writeLittleEndian(out, bits, width);
        return;
    }
    case TypeId::Decimal: {
        EncodedDecimal e;
        if (auto *d = std::get_if<DecimalText>(&value))
            e = scaleDecimal(d->text, type.scale, type.precision);
        else if (auto *i = std::get_if<std::int64_t>(&value))
            e = scaleDecimal(std::to_string(*i), type.scale, type.precision);
        else
            mismatch(type, value);
        std::uint8_t size = decimalStorageSize(type.precision);
        out.u8(size);
        out.u8(e.negative ? 0 : 1);
        for (int b = 0; b < size - 1; ++b)
            out.u8(static_cast<std::uint8_t>(e.magnitude >> (8 * b)));
        return;
    }
    case TypeId::Money: {
        auto units = static_cast<std::uint64_t>(moneyUnits(value, type));
        out.u8(8);
        out.u32(static_cast<std::uint32_t>(units >> 32));
        out.u32(static_cast<std::uint32_t>(units));
        return;
    }
    case TypeId::Float:
    case TypeId::Real: {
        double d;
        if (auto *f = std::get_if<double>(&value))
            d = *f;
        else if (auto *i = std::get_if<std::int64_t>(&value))
            d = static_cast<double>(*i);
        else
            mismatch(type, value);
        if (type.id == TypeId::Real) {
            float f = static_cast<float>(d);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            out.u8(4);
            out.u32(bits);
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            out.u8(8);
            out.u64(bits);
        }
        return;
    }
    case TypeId::DateTime: {
        auto *v = std::get_if<DateTimeValue>(&value);
        if (!v)
            mismatch(type, value);
        out.u8(8);
        out.i32(v->days);
        out.u32(millisecondsToTicks(v->milliseconds));
        return;
    }
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar: {
        auto *text = std::get_if<std::u16string>(&value);
        if (!text)
            mismatch(type, value);
        bool unicode = type.id == TypeId::NChar || type.id == TypeId::NVarChar;
        Bytes bytes = unicode ? utf16Bytes(*text) : encodeCp936(*text);
        if (unicode && type.id == TypeId::NChar && !isMax(type)) {
            // nchar pads with UTF-16 spaces, not with single bytes.
            while (bytes.size() < declaredBytes(type)) {
                bytes.push_back(' ');
                bytes.push_back(0);
            }
        }
        writeVariable(out, type, std::move(bytes), ' ');
        return;
    }
    case TypeId::Binary:
    case TypeId::VarBinary: {
        auto *data = std::get_if<std::vector<std::uint8_t>>(&value);
        if (!data)
            mismatch(type, value);
        writeVariable(out, type, *data, 0);
        return;
    }
    case TypeId::Image: {
        auto *data = std::get_if<std::vector<std::uint8_t>>(&value);
        if (!data)
            mismatch(type, value);
        out.u8(16);
        for (int i = 0; i < 16; ++i)
            out.u8(0xFF); // a text pointer the client only passes back; never dereferenced here
        for (int i = 0; i < 8; ++i)
            out.u8(0); // timestamp
        out.u32(static_cast<std::uint32_t>(data->size()));
        out.bytes(*data);
        return;
    }
    }
    mismatch(type, value);
}

} // namespace tdslite::wire
