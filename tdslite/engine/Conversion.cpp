/*
 * Converts cells between column types the way the server does, raising ConversionError with the
 * server's error numbers and messages when a value cannot convert or does not fit. convert
 * dispatches on the target type to toInteger, toExact, toText, toDateTime with toDateTimeVariant,
 * or toBinary with fitBinary, then pads fixed-length text; numberOf turns a source cell into a
 * double for the numeric paths. Datetime values travel as canonical text "yyyy-mm-dd
 * hh:mi:ss.fff", written by dateTimeText and read back by parseDateTime or splitCanonical as a day
 * count plus milliseconds into the day. store wraps converted, which adds the column checks for
 * NULL and truncation, and then trims trailing padding when the target asks for it. varchar text
 * is held as code page 936 and is round-tripped through toGbk and fromGbk to match what storage
 * keeps.
 */
#include "Conversion.h"

#include "BinaryForms.h"
#include "TextCodec.h"
#include "Types.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tdslite::engine {

// Days since 1900-01-01 for a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Moves January and February to the end of the previous year so the leap day falls last;
    // worked: 1900-01-01 becomes year 1899 month 1, era 4, yoe 299, doy 306, doe 109513, and
    // 584388 + 109513 - 719468 + 25567 is 0.
    y -= m <= 2;
    // Floor division for negative years, so era counts whole 400-year cycles of 146097 days each.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25567;
}

void civilFromDays(std::int64_t z, int &y, unsigned &m, unsigned &d)
{
    // Undoes the offset daysFromCivil applies, so day 0 comes back as 1900-01-01 and the two
    // functions are exact inverses.
    z += 719468 - 25567;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the
    // following year as the next line adds.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Checks month 1..12 and day 1..month length, with February 29 only in Gregorian leap years; the
// year itself is not range-checked here.
bool validDate(int y, unsigned m, unsigned d)
{
    static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1)
        return false;
    unsigned limit = lengths[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        limit = 29;
    return d <= limit;
}

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Strips spaces, tabs, CR and LF from both ends; all-blank text gives an empty string, which
// several callers treat as zero.
std::string trimmed(const std::string &text)
{
    std::size_t begin = 0, end = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string sourceTextName(const ColumnType &from)
{
    // Only used to name the source in error messages, so every non-Unicode source reads as
    // varchar.
    return isUnicode(from.id) ? "nvarchar" : "varchar";
}

// Splits "days since 1900" and canonical text.
bool splitCanonical(const std::string &text, std::int64_t &days, std::int64_t &ms)
{
    int y, mo, d, h, mi, s, f;
    // Succeeds only when all seven fields scan; the fraction is added as raw milliseconds, so it
    // relies on the three-digit form dateTimeText writes.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &f) != 7)
        return false;
    days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    ms = ((h * 60LL + mi) * 60 + s) * 1000 + f;
    return true;
}

[[noreturn]] void failConversion(const Cell &value, const ColumnType &from, const ColumnType &to)
{
    // The error depends only on the target: datetime targets give 241, numeric ones 8114 with
    // decimal named numeric, and all others 245 quoting the raw cell bytes.
    std::string targetName = typeName(to.id);
    if (to.id == TypeId::DateTime)
        throw ConversionError(241,
                              "Conversion failed when converting date and/or time from "
                              "character string.",
                              true);
    if (isExactNumeric(to.id) || to.id == TypeId::Float || to.id == TypeId::Real)
        throw ConversionError(8114,
                              "Error converting data type " + sourceTextName(from) + " to "
                                  + (to.id == TypeId::Decimal ? std::string("numeric") : targetName)
                                  + ".",
                              true);
    throw ConversionError(245,
                          "Conversion failed when converting the " + sourceTextName(from)
                              + " value '" + value.bytes + "' to data type " + targetName + ".",
                          true);
}

// The server's overflow messages: an integer into a smaller integer type names the value (220),
// and so does float or real into an integer type, in words of its own (232); any other names the
// two types (8115), text and integers as "expression".
[[noreturn]] void failOverflow(const ColumnType &from, const ColumnType &to, double value)
{
    const bool integerTarget = isInteger(to.id);
    if ((to.id == TypeId::TinyInt || to.id == TypeId::SmallInt)
        && (isInteger(from.id) || isText(from.id)))
        throw ConversionError(220,
                              "Arithmetic overflow error for data type " + typeName(to.id)
                                  + ", value = " + formatDecimal(std::trunc(value), 0) + ".",
                              false);
    if (integerTarget && (from.id == TypeId::Float || from.id == TypeId::Real)) {
        // %f prints every integer digit, up to 309 for the largest double, which this buffer
        // holds; e.g. 3e9 into int shows 3000000000.000000.
        char shown[512];
        std::snprintf(shown, sizeof shown, "%f", value);
        throw ConversionError(232,
                              "Arithmetic overflow error for type " + typeName(to.id)
                                  + ", value = " + shown + ".",
                              false);
    }
    std::string fromName = isInteger(from.id) || isText(from.id) ? "expression"
        : from.id == TypeId::Decimal                             ? "numeric"
                                                                 : typeName(from);
    std::string toName = to.id == TypeId::Decimal ? "numeric" : typeName(to);
    throw ConversionError(
        8115, "Arithmetic overflow error converting " + fromName + " to data type " + toName + ".",
        false);
}

// Parses an optional sign and decimal digits after trimming; blank text counts as 0, while a lone
// sign, a point or any other character fails, and the magnitude must not exceed the int64 maximum.
bool parseInteger(const std::string &text, std::int64_t &out)
{
    std::string t = trimmed(text);
    if (t.empty()) {
        out = 0;
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i == t.size())
        return false;
    unsigned long long value = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        value = value * 10 + static_cast<unsigned>(t[i] - '0');
        if (value > 9'300'000'000'000'000'000ULL)
            return false;
    }
    if (value > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return false;
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

// Plain decimal text: sign, digits, one point. Exponents belong to float only.
bool parseDecimalText(const std::string &text, double &out, bool allowExponent)
{
    std::string t = trimmed(text);
    if (t.empty())
        return false;
    std::size_t i = 0;
    if (t[0] == '+' || t[0] == '-')
        i = 1;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && allowExponent && digits) {
            std::size_t j = i + 1;
            if (j < t.size() && (t[j] == '+' || t[j] == '-'))
                ++j;
            if (j == t.size())
                return false;
            for (; j < t.size(); ++j)
                if (!std::isdigit(static_cast<unsigned char>(t[j])))
                    return false;
            break;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    // The checks above cover the whole trimmed text, so strtod reads all of it; "+.5" gives 0.5.
    out = std::strtod(t.c_str(), nullptr);
    return true;
}

// Inclusive bounds per target; tinyint is unsigned 0..255, and every type not listed, bigint
// included, gets the full int64 range.
void integerRange(TypeId id, std::int64_t &low, std::int64_t &high)
{
    switch (id) {
    case TypeId::TinyInt:
        low = 0, high = 255;
        break;
    case TypeId::SmallInt:
        low = -32768, high = 32767;
        break;
    case TypeId::Int:
        low = std::numeric_limits<std::int32_t>::min(),
        high = std::numeric_limits<std::int32_t>::max();
        break;
    default:
        low = std::numeric_limits<std::int64_t>::min(),
        high = std::numeric_limits<std::int64_t>::max();
        break;
    }
}

// What becomes of the decimals a type cannot keep.
enum class ExtraDecimals { Rounded, Cut };

// A decimal or money value rounded half away from zero to `scale` decimals, or cut there. The
// value is stored as a double, so it is first written out with its own type's decimals: 2.345 is
// then 2.345, not the 2.34499... a double holds, and rounds to 2.35 as on the server.
double roundExact(double value, int fromScale, int scale, ExtraDecimals extra)
{
    std::string text = formatDecimal(value, fromScale);
    const bool negative = text[0] == '-';
    std::string digits;
    std::size_t point = std::string::npos;
    for (char c : text)
        if (c == '.')
            point = digits.size();
        else if (c != '-')
            digits += c;
    std::size_t whole = point == std::string::npos ? digits.size() : point;
    // keep counts the digits up to scale decimals; when the text has no more than that, as when
    // scale is at least fromScale, nothing is dropped and value returns unchanged.
    std::size_t keep = whole + static_cast<std::size_t>(scale);
    if (keep >= digits.size())
        return value;
    const bool up = extra == ExtraDecimals::Rounded && digits[keep] >= '5';
    digits.resize(keep);
    // Carry from the right: 9.995 at scale 2 keeps 999, every 9 turns to 0, a leading 1 is
    // inserted and whole grows to 2, giving 10.00.
    for (std::size_t i = digits.size(); up && i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1'), ++whole;
            continue;
        }
        ++digits[i];
        break;
    }
    // The sign is put back after rounding the magnitude, so -2.345 gives -2.35, half away from
    // zero.
    std::string rounded = (negative ? "-" : "") + digits.substr(0, whole);
    if (scale > 0)
        rounded += "." + digits.substr(whole);
    return std::strtod(rounded.c_str(), nullptr);
}

int decimalsOf(const ColumnType &type)
{
    // Money always carries four decimals; other types use their declared scale.
    return type.id == TypeId::Money ? 4 : type.scale;
}

// Reduces a cell to a double: integers and reals directly, datetime text as days plus a fraction
// of a day, other text through parseDecimalText with exponents only when asked, blobs as a
// big-endian unsigned number. Blank text gives 0 except toward decimal, where parsing fails and
// raises 8114.
double numberOf(const Cell &v, const ColumnType &from, const ColumnType &to, bool exponent)
{
    switch (v.kind) {
    case Cell::Kind::Integer:
        return static_cast<double>(v.integer);
    case Cell::Kind::Real:
        return v.real;
    case Cell::Kind::Text: {
        if (from.id == TypeId::DateTime) {
            std::int64_t days, ms;
            splitCanonical(v.bytes, days, ms);
            // e.g. day 1 at 12:00:00.000 gives 1.5.
            return static_cast<double>(days) + static_cast<double>(ms) / kMillisecondsPerDay;
        }
        double out = 0;
        if (trimmed(v.bytes).empty() && to.id != TypeId::Decimal)
            return 0;
        if (!parseDecimalText(v.bytes, out, exponent))
            failConversion(v, from, to);
        return out;
    }
    case Cell::Kind::Blob: {
        std::uint64_t value = 0;
        for (unsigned char c : v.bytes)
            value = (value << 8) | c;
        return static_cast<double>(value);
    }
    case Cell::Kind::Null:
        break;
    }
    return 0;
}

// Integer cells go straight to the range check at the end; text parses as a whole number, or for
// bit also as true, false or any decimal; datetime text rounds to the nearest day; reals and blobs
// go through numberOf and are range-checked before the cast.
Cell toInteger(const Cell &v, const ColumnType &from, const ColumnType &to)
{
    std::int64_t value = 0;
    if (v.kind == Cell::Kind::Integer) {
        value = v.integer;
    } else if (v.kind == Cell::Kind::Text && from.id != TypeId::DateTime) {
        if (to.id == TypeId::Bit) {
            std::string t = trimmed(v.bytes);
            if (compareCaseInsensitive(t, "true") == 0)
                return Cell::ofInteger(1);
            if (compareCaseInsensitive(t, "false") == 0)
                return Cell::ofInteger(0);
            double number;
            if (!parseDecimalText(t, number, false) && !t.empty())
                failConversion(v, from, to);
            // Blank text gives 0, "0.0" gives 0 and "-2.5" gives 1; t.empty() is tested first so
            // number is read only after a successful parse.
            return Cell::ofInteger(t.empty() || number == 0 ? 0 : 1);
        }
        if (!parseInteger(v.bytes, value))
            failConversion(v, from, to);
    } else if (v.kind == Cell::Kind::Text) {
        double days = numberOf(v, from, to, false);
        // Half a day rounds up: 1.5 days, noon of day 1, gives 2, while 1.49 gives 1.
        value = static_cast<std::int64_t>(std::floor(days + 0.5));
    } else {
        double d = numberOf(v, from, to, true);
        if (to.id == TypeId::Bit)
            return Cell::ofInteger(d != 0 ? 1 : 0);
        // decimal, float and real lose their fraction; money is rounded.
        double whole = isExactNumeric(from.id)
            ? roundExact(d, decimalsOf(from), 0,
                         from.id == TypeId::Money ? ExtraDecimals::Rounded : ExtraDecimals::Cut)
            : std::trunc(d);
        std::int64_t low, high;
        integerRange(to.id, low, high);
        // Tested on the double so an out-of-range value never reaches static_cast; high + 1 lets
        // any whole value below 2^63 pass for bigint, and for int 2147483647 passes while
        // 2147483648 fails.
        if (!(whole >= static_cast<double>(low) && whole < static_cast<double>(high) + 1.0))
            failOverflow(from, to, d);
        value = static_cast<std::int64_t>(whole);
    }
    if (to.id == TypeId::Bit)
        return Cell::ofInteger(value != 0 ? 1 : 0);
    std::int64_t low, high;
    integerRange(to.id, low, high);
    // Reached by integer and text sources; e.g. 300 into tinyint raises 220 showing value = 300.
    if (value < low || value > high)
        failOverflow(from, to, static_cast<double>(value));
    return Cell::ofInteger(value);
}

Cell toExact(const Cell &v, const ColumnType &from, const ColumnType &to)
{
    double d = numberOf(v, from, to, from.id == TypeId::Float || from.id == TypeId::Real);
    int scale = decimalsOf(to);
    double factor = std::pow(10.0, scale);
    // Exact sources held as reals use the text-based roundExact; every other source uses
    // std::round on the scaled double, half away from zero.
    double rounded = isExactNumeric(from.id) && v.kind == Cell::Kind::Real
        ? roundExact(d, decimalsOf(from), scale, ExtraDecimals::Rounded)
        : std::round(d * factor) / factor;
    bool fits = isSmallMoney(to) ? rounded >= -214748.3648 && rounded <= 214748.3647
        : to.id == TypeId::Money ? rounded >= -922337203685477.5808 && rounded <= 922337203685477.5807
                                 : std::fabs(rounded) < std::pow(10.0, to.precision - scale);
    if (!fits)
        failOverflow(from, to, d);
    return Cell::ofReal(rounded);
}

// Magnitudes from 1e-4 up to but excluding 1e6 print with six significant digits; others use
// scientific form with the mantissa trimmed, so 1234567 gives 1.23457e+006 and 1e10 gives 1e+010.
std::string formatFloat(double value)
{
    if (value == 0)
        return "0";
    char buffer[64];
    double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e6) {
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.5e", value);
    // Trailing zeros of the mantissa go; the exponent is shown with three digits.
    std::string text = buffer;
    std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    char sign = exponent[0];
    std::string digits = exponent.substr(1);
    // Pads to three digits; an exponent already three long, such as +308, stays as it is.
    while (digits.size() < 3)
        digits = "0" + digits;
    return mantissa + "e" + sign + digits;
}

// Renders canonical text as "Mon dd yyyy hh:miAM" with day and hour space-padded and seconds
// dropped; text that does not scan comes back unchanged. Hour 0 shows as 12AM, 12 as 12PM and 13
// as 1PM.
std::string styleZeroDateTime(const std::string &canonical)
{
    static const char *const months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y, mo, d, h, mi, s, f;
    if (std::sscanf(canonical.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &f) != 7)
        return canonical;
    int hour12 = h % 12 == 0 ? 12 : h % 12;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %2d %04d %2d:%02d%s", months[mo - 1], d, y, hour12, mi,
                  h < 12 ? "AM" : "PM");
    return buffer;
}

// Integer cells of exact types print with fixed decimals, 2 for money so 5 shows 5.00; money reals
// use 2 decimals, decimal reals their scale, other reals formatFloat. Date-only text is cut to
// yyyy-mm-dd and datetime text restyled; blobs decode as UTF-16LE for Unicode targets, else as
// code page 936.
Cell toText(const Cell &v, const ColumnType &from, const ColumnType &to)
{
    switch (v.kind) {
    case Cell::Kind::Integer:
        if (isExactNumeric(from.id))
            return Cell::ofText(formatDecimal(static_cast<double>(v.integer),
                                              from.id == TypeId::Money ? 2 : from.scale));
        return Cell::ofText(std::to_string(v.integer));
    case Cell::Kind::Real:
        if (from.id == TypeId::Money)
            return Cell::ofText(formatDecimal(v.real, 2));
        if (from.id == TypeId::Decimal)
            return Cell::ofText(formatDecimal(v.real, from.scale));
        return Cell::ofText(formatFloat(v.real));
    case Cell::Kind::Text:
        if (isDateOnly(from))
            return Cell::ofText(v.bytes.substr(0, 10));
        if (from.id == TypeId::DateTime)
            return Cell::ofText(styleZeroDateTime(v.bytes));
        return v;
    case Cell::Kind::Blob: {
        if (isUnicode(to.id)) {
            std::u16string wide;
            // Reads byte pairs low byte first; an odd trailing byte is dropped.
            for (std::size_t i = 0; i + 1 < v.bytes.size(); i += 2)
                wide += static_cast<char16_t>(static_cast<unsigned char>(v.bytes[i])
                                              | (static_cast<unsigned char>(v.bytes[i + 1]) << 8));
            return Cell::ofText(toUtf8(wide));
        }
        return Cell::ofText(fromGbk(v.bytes));
    }
    case Cell::Kind::Null:
        break;
    }
    return v;
}

Cell toBinary(const Cell &v, const ColumnType &from)
{
    // When binaryForm yields bytes for a non-null cell they are the result; only otherwise do the
    // cases below apply, and any kind they do not list fails with 529.
    if (v.kind != Cell::Kind::Null)
        if (std::optional<std::string> bytes = binaryForm(v, from))
            return Cell::ofBlob(*std::move(bytes));
    switch (v.kind) {
    case Cell::Kind::Blob:
        return v;
    case Cell::Kind::Text: {
        // Unicode text becomes UTF-16LE, low byte first, the inverse of the blob branch of toText;
        // other text becomes code page 936 bytes.
        if (isUnicode(from.id)) {
            std::string bytes;
            for (char16_t c : toUtf16(v.bytes)) {
                bytes += static_cast<char>(c & 0xFF);
                bytes += static_cast<char>(c >> 8);
            }
            return Cell::ofBlob(bytes);
        }
        return Cell::ofBlob(toGbk(v.bytes));
    }
    case Cell::Kind::Integer: {
        // bigint 8 bytes, smallint 2, tinyint and bit 1, any other source 4, written big-endian in
        // two's complement: smallint 258 gives 01 02 and int -1 gives FF FF FF FF.
        int width = from.id == TypeId::BigInt                      ? 8
            : from.id == TypeId::SmallInt                          ? 2
            : from.id == TypeId::TinyInt || from.id == TypeId::Bit ? 1
                                                                   : 4;
        std::string bytes;
        for (int i = width - 1; i >= 0; --i)
            bytes += static_cast<char>((static_cast<std::uint64_t>(v.integer) >> (8 * i)) & 0xFF);
        return Cell::ofBlob(bytes);
    }
    default:
        throw ConversionError(529,
                              "Explicit conversion from data type " + typeName(from.id)
                                  + " to varbinary is not allowed.",
                              true);
    }
}

Cell toDateTime(const Cell &v, const ColumnType &from)
{
    switch (v.kind) {
    case Cell::Kind::Text:
        // Datetime text is already canonical; other text goes through parseDateTime, integers
        // count whole days at midnight and reals days plus a fraction.
        if (from.id == TypeId::DateTime)
            return v;
        return Cell::ofText(parseDateTime(v.bytes));
    case Cell::Kind::Integer:
        return Cell::ofText(dateTimeText(v.integer, 0));
    case Cell::Kind::Real: {
        // floor keeps the fraction non-negative: -0.25 gives day -1 at 18:00:00.000.
        double days = std::floor(v.real);
        auto ms = static_cast<std::int64_t>(std::llround((v.real - days) * kMillisecondsPerDay));
        return Cell::ofText(dateTimeText(static_cast<std::int64_t>(days), ms));
    }
    default:
        throw ConversionError(529,
                              "Explicit conversion from data type " + typeName(from.id)
                                  + " to datetime is not allowed.",
                              true);
    }
}

// A datetime value as smalldatetime or date hold it. smalldatetime rounds to the minute (29.998
// seconds down, 29.999 up; datetime has no value between) and holds 1900-01-01 to 2079-06-06
// 23:59; date drops the time.
Cell toDateTimeVariant(const Cell &canonical, const ColumnType &from, const ColumnType &to)
{
    // Plain datetime targets keep the canonical value as it is.
    if (!isSmallDateTime(to) && !isDateOnly(to))
        return canonical;
    std::int64_t days = 0, ms = 0;
    splitCanonical(canonical.bytes, days, ms);
    if (isDateOnly(to))
        return Cell::ofText(dateTimeText(days, 0));
    std::int64_t intoMinute = ms % 60'000;
    // Rounds to the nearest minute with the cut at 29.999 s: 12:00:29.997 becomes 12:00 and
    // 12:00:30.000 becomes 12:01.
    ms += intoMinute >= 29'999 ? 60'000 - intoMinute : -intoMinute;
    // Rounding 23:59:30 or later crosses midnight, so the day moves on.
    if (ms >= kMillisecondsPerDay) {
        ms -= kMillisecondsPerDay;
        ++days;
    }
    // Day 0 is the lowest smalldatetime day; the error depends on the source: datetime 298, text
    // 242, anything else 8115.
    if (days < 0 || days > daysFromCivil(2079, 6, 6)) {
        if (from.id == TypeId::DateTime)
            throw ConversionError(298,
                                  "The conversion from datetime data type to smalldatetime data "
                                  "type resulted in a smalldatetime overflow error.",
                                  false);
        if (isText(from.id))
            throw ConversionError(242,
                                  "The conversion of a " + sourceTextName(from)
                                      + " data type to a smalldatetime data type resulted in an "
                                        "out-of-range value.",
                                  true);
        throw ConversionError(
            8115, "Arithmetic overflow error converting expression to data type smalldatetime.",
            false);
    }
    return Cell::ofText(dateTimeText(days, ms));
}

// Text and binary values are cut or padded with 0x00 on the right to a binary length; the
// bytes of a number or a datetime on the left, so that a shorter form keeps the low bytes.
void fitBinary(std::string &bytes, const ColumnType &from, const ColumnType &to)
{
    // Max-length targets take the bytes unchanged.
    if (to.length == kMaxLength)
        return;
    const auto length = static_cast<std::size_t>(to.length);
    const bool onTheLeft = !isText(from.id) && !isBinary(from.id);
    if (bytes.size() > length)
        bytes = onTheLeft ? bytes.substr(bytes.size() - length) : bytes.substr(0, length);
    else if (to.id == TypeId::Binary && bytes.size() < length)
        bytes = onTheLeft ? std::string(length - bytes.size(), '\0') + bytes
                          : bytes + std::string(length - bytes.size(), '\0');
}

// Characters that need not fit: trailing blanks are dropped silently when text is stored.
bool onlyBlanksBeyond(std::string_view all, std::size_t keep)
{
    // Only the space character counts, so a tab beyond the limit still counts as lost data.
    for (std::size_t i = keep; i < all.size(); ++i)
        if (all[i] != ' ')
            return false;
    return true;
}

} // namespace

// Fixed-point text with scale decimals rounded by printf; a result that is minus zero, such as
// -0.001 at scale 2 printing "-0.00", loses its sign, while "-0.01" keeps it.
std::string formatDecimal(double value, int scale)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", scale, value);
    std::string text = buffer;
    if (text.rfind("-0", 0) == 0 && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string dateTimeText(std::int64_t days, std::int64_t milliseconds)
{
    // Datetime keeps 1/300 s: .000, .003, .007.
    std::int64_t ticks = (milliseconds * 3 + 5) / 10;
    // 2 ms is tick 1 and shows .003, 5 ms is tick 2 and shows .007, and 999 ms is tick 300, a full
    // second.
    std::int64_t ms = (ticks * 10 + 1) / 3;
    // A value rounded up to 24:00:00 carries into the next day.
    if (ms >= kMillisecondsPerDay) {
        ms -= kMillisecondsPerDay;
        ++days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // Datetime holds years 1753 through 9999; outside them error 242 is raised with this varchar
    // wording whatever the source.
    if (y < 1753 || y > 9999)
        throw ConversionError(242,
                              "The conversion of a varchar data type to a datetime data type "
                              "resulted in an out-of-range value.",
                              true);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld.%03lld", y, m, d,
                  static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return buffer;
}

std::string parseDateTime(const std::string &input)
{
    // Reads an optional date, then an optional time, and returns canonical text; blank input gives
    // day 0 at midnight and a time alone falls on 1900-01-01. Dates take the shapes yyyymmdd,
    // yyyy-mm-dd and m-d-yyyy, where '/' or '.' may stand for '-' but both separators must match;
    // any malformed part raises 241.
    std::string t = trimmed(input);
    auto fail = [] {
        throw ConversionError(241,
                              "Conversion failed when converting date and/or time from "
                              "character string.",
                              true);
    };
    if (t.empty())
        return dateTimeText(0, 0);
    int y = 1900, mo = 1, d = 1;
    std::size_t i = 0;
    // Reads up to maxDigits digits at i into out and returns how many it read, so 0 means no digit
    // was there.
    auto readNumber = [&](int maxDigits, int &out) {
        std::size_t start = i;
        out = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))
               && static_cast<int>(i - start) < maxDigits)
            out = out * 10 + (t[i++] - '0');
        return static_cast<int>(i - start);
    };
    // Text without ':' is a date; with ':', a date is assumed only when the text has at least 8
    // characters, starts with a digit and has '-', '/' or '.' before the first ':', so "10:30" is
    // a time on the default date.
    bool hasDate = t.find_first_of("-/.") != std::string::npos && t.find(':') == std::string::npos
        ? true
        : (t.size() >= 8 && std::isdigit(static_cast<unsigned char>(t[0]))
           && t.find_first_of("-/.") < t.find(':'));
    if (t.find(':') == std::string::npos)
        hasDate = true;
    if (hasDate) {
        int first;
        int digits = readNumber(8, first);
        // Exactly eight digits followed by the end, a space or 'T' read as yyyymmdd.
        if (digits == 8 && (i == t.size() || t[i] == ' ' || t[i] == 'T')) {
            y = first / 10000;
            mo = first / 100 % 100;
            d = first % 100;
        } else if (digits == 4 && i < t.size() && (t[i] == '-' || t[i] == '/' || t[i] == '.')) {
            char sep = t[i++];
            y = first;
            if (!readNumber(2, mo) || i >= t.size() || t[i] != sep)
                fail();
            ++i;
            if (!readNumber(2, d))
                fail();
        } else if ((digits == 1 || digits == 2) && i < t.size()
                   && (t[i] == '-' || t[i] == '/' || t[i] == '.')) {
            char sep = t[i++];
            mo = first;
            if (!readNumber(2, d) || i >= t.size() || t[i] != sep)
                fail();
            ++i;
            // Two-digit years below 50 go to 20xx and the rest to 19xx, so 49 gives 2049 and 50
            // gives 1950; other lengths fail.
            int yd = readNumber(4, y);
            if (yd == 2)
                y += y < 50 ? 2000 : 1900;
            else if (yd != 4)
                fail();
        } else {
            fail();
        }
        // Calendar check only; years before 1753 are rejected with 242 once the time has been
        // read.
        if (!validDate(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)))
            fail();
        if (i < t.size() && (t[i] == 'T' || t[i] == ' '))
            ++i;
        while (i < t.size() && t[i] == ' ')
            ++i;
    }
    std::int64_t ms = 0;
    if (i < t.size()) {
        int h = 0, mi = 0, s = 0, frac = 0, fracDigits = 0;
        // Hour and minute are required, one or two digits each; seconds and fraction are optional.
        if (!readNumber(2, h) || i >= t.size() || t[i] != ':')
            fail();
        ++i;
        if (!readNumber(2, mi))
            fail();
        if (i < t.size() && t[i] == ':') {
            ++i;
            if (!readNumber(2, s))
                fail();
            // The fraction may follow '.' or ':'; only its first three digits count and shorter
            // ones scale up, so .5 is 500 ms and .1234 is 123 ms.
            if (i < t.size() && (t[i] == '.' || t[i] == ':')) {
                ++i;
                std::size_t start = i;
                while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
                    if (i - start < 3) {
                        frac = frac * 10 + (t[i] - '0');
                        ++fracDigits;
                    }
                    ++i;
                }
                while (fracDigits < 3) {
                    frac *= 10;
                    ++fracDigits;
                }
            }
        }
        while (i < t.size() && t[i] == ' ')
            ++i;
        if (i < t.size()) {
            std::string suffix = t.substr(i);
            // AM and PM apply only to hours 1..12: 12 AM is 0, 12 PM stays 12 and 1 PM is 13; any
            // other trailing text fails.
            if (compareCaseInsensitive(suffix, "PM") == 0 && h >= 1 && h <= 12)
                h = h % 12 + 12;
            else if (compareCaseInsensitive(suffix, "AM") == 0 && h >= 1 && h <= 12)
                h = h % 12;
            else
                fail();
        }
        // Checked after the suffix, so 24:00 and 10:60 fail here.
        if (h > 23 || mi > 59 || s > 59)
            fail();
        ms = ((h * 60LL + mi) * 60 + s) * 1000 + frac;
    }
    if (y < 1753)
        throw ConversionError(242,
                              "The conversion of a varchar data type to a datetime data type "
                              "resulted in an out-of-range value.",
                              true);
    return dateTimeText(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)), ms);
}

DateTimeValue dateTimeValue(const std::string &canonical)
{
    std::int64_t days = 0, ms = 0;
    // Canonical text splits directly; anything else is parsed first, which can raise 241 or 242.
    // Days and milliseconds are then narrowed to 32 bits.
    if (!splitCanonical(canonical, days, ms))
        splitCanonical(parseDateTime(canonical), days, ms);
    return DateTimeValue {static_cast<std::int32_t>(days), static_cast<std::int32_t>(ms)};
}

Cell convert(const Cell &value, const ColumnType &from, const ColumnType &to)
{
    // NULL passes unchanged toward every target.
    if (value.kind == Cell::Kind::Null)
        return value;
    // image converts to the binary types only: any other conversion of it the server never allows.
    if (from.id == TypeId::Image && !isBinary(to.id))
        throw ConversionError(529,
                              "Explicit conversion from data type image to " + typeName(to.id)
                                  + " is not allowed.",
                              true);
    Cell out;
    // Dispatch on the target: integer types include bit, exact numeric includes money, the
    // datetime branch covers smalldatetime and date through toDateTimeVariant, and every remaining
    // target is handled as binary.
    if (isInteger(to.id)) {
        out = toInteger(value, from, to);
    } else if (isExactNumeric(to.id)) {
        if (to.id == TypeId::Money && value.kind == Cell::Kind::Text && trimmed(value.bytes).empty())
            return Cell::ofReal(0);
        out = toExact(value, from, to);
    } else if (to.id == TypeId::Float || to.id == TypeId::Real) {
        double d = numberOf(value, from, to, true);
        // Real keeps float precision: the value is narrowed to float and widened back, so 0.1
        // becomes about 0.100000001490116.
        if (to.id == TypeId::Real)
            d = static_cast<double>(static_cast<float>(d));
        out = Cell::ofReal(d);
    } else if (isText(to.id)) {
        out = toText(value, from, to);
        // varchar holds code page 936: a character it lacks becomes '?', as when stored.
        if (isText(from.id) && !isUnicode(to.id))
            out.bytes = fromGbk(toGbk(out.bytes));
        // Silent cut to the declared length, counted in characters for Unicode types and code page
        // 936 bytes otherwise; the truncation error lives in converted.
        if (to.length != kMaxLength) {
            auto limit = static_cast<std::size_t>(to.length);
            out.bytes = std::string(isUnicode(to.id) ? firstCharacters(out.bytes, limit)
                                                     : firstGbkBytes(out.bytes, limit));
        }
    } else if (to.id == TypeId::DateTime) {
        out = toDateTimeVariant(toDateTime(value, from), from, to);
    } else {
        out = toBinary(value, from);
        fitBinary(out.bytes, from, to);
    }
    // Fixed-length text pads with spaces, counted the same way: "ab" into a fixed length of 5
    // gains three spaces.
    if (isFixedLength(to.id) && isText(to.id) && to.length != kMaxLength) {
        auto limit = static_cast<std::size_t>(to.length);
        std::size_t have = isUnicode(to.id) ? characterCount(out.bytes) : gbkLength(out.bytes);
        if (have < limit)
            out.bytes.append(limit - have, ' ');
    }
    return out;
}

namespace {

Cell converted(const Cell &value, const ColumnType &from, const StoreTarget &target)
{
    // Adds column rules to convert: NULL into a non-nullable column fails with 515, and
    // length-limited text or binary that would lose data fails with 2628 instead of being cut.
    if (value.kind == Cell::Kind::Null) {
        if (!target.nullable)
            throw ConversionError(515,
                                  "Cannot insert the value NULL into column '" + target.column
                                      + "', table '" + target.table
                                      + "'; column does not allow nulls. " + target.statement
                                      + " fails.",
                                  false);
        return value;
    }
    const ColumnType &to = target.type;
    if ((isText(to.id) || isBinary(to.id)) && to.length != kMaxLength) {
        auto limit = static_cast<std::size_t>(to.length);
        if (isText(to.id)) {
            Cell text = toText(value, from, to);
            std::string_view all = text.bytes;
            std::string_view kept
                = isUnicode(to.id) ? firstCharacters(all, limit) : firstGbkBytes(all, limit);
            // Only the part beyond the limit may be dropped silently, and only if it is all
            // spaces: "ab  " fits a length-2 column, "abc" does not.
            if (kept.size() < all.size() && !onlyBlanksBeyond(all, kept.size()))
                throw ConversionError(2628,
                                      "String or binary data would be truncated in table '"
                                          + target.table + "', column '" + target.column
                                          + "'. Truncated value: '" + std::string(kept) + "'.",
                                      false);
            // Non-Unicode text that fits a variable-length type needs neither recoding nor
            // padding, so the original cell returns when toText kept its kind, the text form
            // otherwise.
            if (!isUnicode(to.id) && !isUnicode(from.id) && kept.size() == all.size()
                && !isFixedLength(to.id))
                return text.kind == value.kind ? value : text;
            // Text made from datetime is already styled, so it is converted as the target type,
            // which toText passes through instead of restyling it.
            Cell converted = convert(text, from.id == TypeId::DateTime ? to : from, to);
            if (!isUnicode(to.id))
                converted.bytes = fromGbk(toGbk(converted.bytes));
            return converted;
        }
        Cell bytes = toBinary(value, from);
        // Binary over the limit always fails, with an empty truncated value in the message.
        if (bytes.bytes.size() > limit)
            throw ConversionError(2628,
                                  "String or binary data would be truncated in table '"
                                      + target.table + "', column '" + target.column
                                      + "'. Truncated value: ''.",
                                  false);
        // Posing as max-length varbinary makes fitBinary cut or pad on the right for every source.
        return convert(bytes, makeType(TypeId::VarBinary, kMaxLength).column, to);
    }
    Cell converted = convert(value, from, to);
    // Reached by max-length text and by every target that is neither text nor binary.
    if (isText(to.id) && !isUnicode(to.id) && value.kind == Cell::Kind::Text)
        converted.bytes = fromGbk(toGbk(converted.bytes));
    return converted;
}

} // namespace

Cell store(const Cell &value, const ColumnType &from, const StoreTarget &target)
{
    Cell stored = converted(value, from, target);
    // Trimming runs after conversion and only when the target asks: spaces for text, zero bytes
    // otherwise, so an all-blank value becomes empty.
    if (target.trimsTrailing && stored.kind != Cell::Kind::Null) {
        const char trailing = isText(target.type.id) ? ' ' : '\0';
        const std::size_t kept = stored.bytes.find_last_not_of(trailing);
        stored.bytes.resize(kept == std::string::npos ? 0 : kept + 1);
    }
    return stored;
}

} // namespace tdslite::engine
