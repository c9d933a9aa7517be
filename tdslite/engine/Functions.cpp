#include "Functions.h"

#include "Conversion.h"
#include "DateArithmetic.h"
#include "TextCodec.h"
#include "Types.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tdslite::engine {

namespace {

constexpr std::string_view kErrorPrefix = "tdslite:";

Cell cellOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Cell::ofInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return Cell::ofReal(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return Cell::ofText(std::string(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                        static_cast<std::size_t>(sqlite3_value_bytes(v))));
    case SQLITE_BLOB: {
        const void *data = sqlite3_value_blob(v);
        int size = sqlite3_value_bytes(v);
        return Cell::ofBlob(
            data ? std::string(static_cast<const char *>(data), static_cast<std::size_t>(size))
                 : std::string());
    }
    default:
        return Cell::null();
    }
}

// SQLite copies the text, so the string may be a temporary.
void resultText(sqlite3_context *ctx, const std::string &text)
{
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void resultCell(sqlite3_context *ctx, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Null:
        sqlite3_result_null(ctx);
        break;
    case Cell::Kind::Integer:
        sqlite3_result_int64(ctx, cell.integer);
        break;
    case Cell::Kind::Real:
        sqlite3_result_double(ctx, cell.real);
        break;
    case Cell::Kind::Text:
        sqlite3_result_text(ctx, cell.bytes.data(), static_cast<int>(cell.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    case Cell::Kind::Blob:
        sqlite3_result_blob(ctx, cell.bytes.data(), static_cast<int>(cell.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
}

void resultError(sqlite3_context *ctx, int number, bool abortsBatch, const std::string &text)
{
    std::string message = std::string(kErrorPrefix) + std::to_string(number) + ":"
        + (abortsBatch ? "a" : "s") + ":" + text;
    sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

std::string textArg(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

// A store target is a constant of its statement. Its parsed form is kept by its text, per
// thread (each session runs on one): SQLite's own cache for such values (sqlite3_get_auxdata)
// walks a list of every value cached for the statement on each call, which made a statement with
// hundreds of conversions cost their number squared on every row.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view> {}(text);
    }
};

template<typename T, typename Parse> const T &cachedArg(sqlite3_value *arg, Parse parse)
{
    thread_local std::unordered_map<std::string, T, TextHash, std::equal_to<>> cache;
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(arg));
    const std::string_view text = p
        ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(arg)))
        : std::string_view();
    auto found = cache.find(text);
    if (found == cache.end())
        found = cache.emplace(std::string(text), parse(std::string(text))).first;
    return found->second;
}

// A type argument is four numbers, quicker to read than to look up.
ColumnType typeArg(sqlite3_value *arg)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(arg));
    return decodeType(p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(arg)))
                        : std::string_view());
}

// "type|nullable|trims|statement|table|column" as the translator writes it.
StoreTarget parseTarget(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t bar = text.find('|', from);
        fields.push_back(text.substr(from, bar - from));
        from = bar + 1;
    }
    StoreTarget target;
    target.type = decodeType(fields[0]);
    target.nullable = fields[1] == "1";
    target.trimsTrailing = fields[2] == "1";
    target.statement = fields[3] == "UPDATE" ? "UPDATE" : "INSERT";
    target.table = fields[4];
    target.column = text.substr(from); // the rest, whatever it holds
    return target;
}

// tds_cast(value, fromType, toType). tds_try_cast gives NULL where tds_cast fails, but not for a
// conversion the server never allows (529): that fails both, as TRY_CAST does.
template<bool nullWhereItFails> void castFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const ColumnType from = typeArg(argv[1]);
    const ColumnType to = typeArg(argv[2]);
    try {
        resultCell(ctx, convert(cellOf(argv[0]), from, to));
    } catch (const ConversionError &e) {
        if (nullWhereItFails && e.number() != 529)
            sqlite3_result_null(ctx);
        else
            resultError(ctx, e.number(), e.abortsBatch(), e.what());
    }
}

// The common cases that need no conversion, decided without copying the value.
bool storesUnchanged(sqlite3_value *value, const ColumnType &from, const StoreTarget &target)
{
    const ColumnType &to = target.type;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return target.nullable;
    case SQLITE_INTEGER: {
        if (!isInteger(to.id) || !isInteger(from.id) || to.id == TypeId::Bit)
            return false;
        sqlite3_int64 v = sqlite3_value_int64(value);
        switch (to.id) {
        case TypeId::TinyInt:
            return v >= 0 && v <= 255;
        case TypeId::SmallInt:
            return v >= -32768 && v <= 32767;
        case TypeId::Int:
            return v >= INT32_MIN && v <= INT32_MAX;
        default:
            return true;
        }
    }
    case SQLITE_TEXT: {
        if (!isText(to.id) || !isText(from.id) || isFixedLength(to.id) || target.trimsTrailing)
            return false;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        std::string_view view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        if (to.length != kMaxLength && view.size() > static_cast<std::size_t>(to.length))
            return false;
        return isUnicode(to.id) || !isUnicode(from.id) || gbkRepresentable(view);
    }
    default:
        return false;
    }
}

// tds_store(value, fromType, target)
void storeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const ColumnType from = typeArg(argv[1]);
    const StoreTarget &target = cachedArg<StoreTarget>(argv[2], parseTarget);
    if (storesUnchanged(argv[0], from, target)) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    try {
        resultCell(ctx, store(cellOf(argv[0]), from, target));
    } catch (const ConversionError &e) {
        resultError(ctx, e.number(), e.abortsBatch(), e.what());
    }
}

// tds_identity_next(): the next generated identity value of the INSERT under way.
void identityNextFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    auto *context = static_cast<FunctionContext *>(sqlite3_user_data(ctx));
    IdentityCounter *counter = context->identity;
    if (!counter) {
        sqlite3_result_error(ctx, "identity counter missing", -1);
        return;
    }
    std::int64_t next = !counter->current ? counter->seed
        : counter->currentUnused          ? *counter->current
                                          : *counter->current + counter->increment;
    counter->current = next;
    counter->currentUnused = false;
    counter->lastValue = next;
    counter->changed = true;
    sqlite3_result_int64(ctx, next);
}

// tds_identity_seen(value): an explicit identity value; moves the counter past it.
void identitySeenFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *context = static_cast<FunctionContext *>(sqlite3_user_data(ctx));
    IdentityCounter *counter = context->identity;
    if (counter && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        std::int64_t v = sqlite3_value_int64(argv[0]);
        bool ascending = counter->increment > 0;
        if (!counter->current || (ascending ? v > *counter->current : v < *counter->current))
            counter->current = v;
        counter->currentUnused = false;
        counter->lastValue = v;
        counter->changed = true;
    }
    sqlite3_result_value(ctx, argv[0]);
}

void getdateFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    std::string now = currentDateTime();
    resultText(ctx, now);
}

// The server's LIKE: % _ [set] [^set], case-insensitive by the collation.
bool likeMatch(std::u32string_view p, std::u32string_view s, char32_t escape)
{
    auto fold = foldCharacter;
    std::size_t pi = 0, si = 0;
    std::size_t starP = std::u32string_view::npos, starS = 0;
    while (si < s.size()) {
        bool matched = false;
        std::size_t nextP = pi;
        if (pi < p.size()) {
            char32_t pc = p[pi];
            if (escape && pc == escape && pi + 1 < p.size()) {
                matched = fold(p[pi + 1]) == fold(s[si]);
                nextP = pi + 2;
            } else if (pc == U'%') {
                starP = pi++;
                starS = si;
                continue;
            } else if (pc == U'_') {
                matched = true;
                nextP = pi + 1;
            } else if (pc == U'[') {
                std::size_t close = p.find(U']', pi + 1);
                if (close != std::u32string_view::npos) {
                    std::u32string_view set = p.substr(pi + 1, close - pi - 1);
                    bool negate = !set.empty() && set[0] == U'^';
                    if (negate)
                        set.remove_prefix(1);
                    bool inSet = false;
                    char32_t c = fold(s[si]);
                    for (std::size_t k = 0; k < set.size(); ++k) {
                        if (k + 2 < set.size() && set[k + 1] == U'-') {
                            if (c >= fold(set[k]) && c <= fold(set[k + 2]))
                                inSet = true;
                            k += 2;
                        } else if (fold(set[k]) == c) {
                            inSet = true;
                        }
                    }
                    matched = inSet != negate;
                    nextP = close + 1;
                } else {
                    matched = s[si] == U'[';
                    nextP = pi + 1;
                }
            } else {
                matched = fold(pc) == fold(s[si]);
                nextP = pi + 1;
            }
        }
        if (matched) {
            pi = nextP;
            ++si;
        } else if (starP != std::u32string_view::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'%')
        ++pi;
    return pi == p.size();
}

std::u32string toUtf32(const std::string &utf8)
{
    std::u16string wide = toUtf16(utf8);
    std::u32string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out += c;
    }
    return out;
}

// like(pattern, value[, escape]): SQLite calls it for "value LIKE pattern".
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char32_t escape = 0;
    if (argc == 3) {
        std::u32string e = toUtf32(textArg(argv[2]));
        escape = e.empty() ? 0 : e[0];
    }
    sqlite3_result_int(ctx,
                       likeMatch(toUtf32(textArg(argv[0])), toUtf32(textArg(argv[1])), escape));
}

// UPPER and LOWER beyond ASCII, which SQLite's own functions leave alone.
void upperFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string out = upperCase(textArg(argv[0]));
    resultText(ctx, out);
}

void lowerFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string out = foldCase(textArg(argv[0]));
    resultText(ctx, out);
}

// The server compares binary values as if the shorter were padded with 0x00: a value without
// its trailing zero bytes compares as it does.
void binaryKeyFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_value_blob(argv[0]));
    int length = sqlite3_value_bytes(argv[0]);
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    sqlite3_result_blob(ctx, length > 0 ? bytes : reinterpret_cast<const unsigned char *>(""),
                        length, SQLITE_TRANSIENT);
}

// LEN: characters without trailing blanks.
void lenFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string text = textArg(argv[0]);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(characterCount(text)));
}

// SUBSTRING(s, start, length) with the server's rule for starts before 1.
void substringFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL
        || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t start = sqlite3_value_int64(argv[1]);
    std::int64_t length = sqlite3_value_int64(argv[2]);
    if (length < 0) {
        resultError(ctx, 537, false,
                    "Invalid length parameter passed to the LEFT or SUBSTRING function.");
        return;
    }
    std::int64_t end = start + length; // exclusive, 1-based
    if (start < 1)
        start = 1;
    std::u32string text = toUtf32(textArg(argv[0]));
    std::string out;
    std::u16string piece;
    for (std::int64_t i = start; i < end && i <= static_cast<std::int64_t>(text.size()); ++i) {
        char32_t c = text[static_cast<std::size_t>(i - 1)];
        if (c >= 0x10000) {
            c -= 0x10000;
            piece += static_cast<char16_t>(0xD800 + (c >> 10));
            piece += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            piece += static_cast<char16_t>(c);
        }
    }
    out = toUtf8(piece);
    resultText(ctx, out);
}

void replicateFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t count = sqlite3_value_int64(argv[1]);
    if (count < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string unit = textArg(argv[0]);
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        out += unit;
    resultText(ctx, out);
}

// CHARINDEX(find, text[, start]) under the case-insensitive collation.
void charindexFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::u32string find = toUtf32(foldCase(textArg(argv[0])));
    std::u32string text = toUtf32(foldCase(textArg(argv[1])));
    std::int64_t start = argc == 3 ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (find.empty()) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    std::size_t at = text.find(find, static_cast<std::size_t>(start - 1));
    sqlite3_result_int64(ctx, at == std::u32string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
}

// Division and modulo raise the server's divide-by-zero error instead of yielding NULL.
void divideFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    bool integers = sqlite3_value_type(argv[0]) == SQLITE_INTEGER
        && sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
    if (sqlite3_value_double(argv[1]) == 0) {
        resultError(ctx, 8134, false, "Divide by zero error encountered.");
        return;
    }
    if (integers)
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) / sqlite3_value_int64(argv[1]));
    else
        sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / sqlite3_value_double(argv[1]));
}

void moduloFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t divisor = sqlite3_value_int64(argv[1]);
    if (divisor == 0) {
        resultError(ctx, 8134, false, "Divide by zero error encountered.");
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) % divisor);
}

std::optional<DatePart> partArg(sqlite3_context *ctx, sqlite3_value *v)
{
    auto part = datePartNamed(textArg(v));
    if (!part)
        sqlite3_result_error(ctx, "unknown date part", -1);
    return part;
}

// tds_dateadd(part, amount, datetime)
void dateaddFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto part = partArg(ctx, argv[0]);
    if (!part)
        return;
    try {
        std::string out = addToDate(*part, sqlite3_value_int64(argv[1]), textArg(argv[2]));
        resultText(ctx, out);
    } catch (const ConversionError &e) {
        resultError(ctx, e.number(), e.abortsBatch(), e.what());
    }
}

// tds_datediff(part, from, to)
void datediffFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto part = partArg(ctx, argv[0]);
    if (!part)
        return;
    std::int64_t difference = dateDifference(*part, textArg(argv[1]), textArg(argv[2]));
    if (difference > INT32_MAX || difference < INT32_MIN) {
        resultError(ctx, 535, false,
                    "The datediff function resulted in an overflow. The number of dateparts "
                    "separating two date/time instances is too large. Try to use datediff with a "
                    "less precise datepart.");
        return;
    }
    sqlite3_result_int64(ctx, difference);
}

int collate(void *, int aLength, const void *a, int bLength, const void *b)
{
    return compareCollated(
        std::string_view(static_cast<const char *>(a), static_cast<std::size_t>(aLength)),
        std::string_view(static_cast<const char *>(b), static_cast<std::size_t>(bLength)));
}

// `tdsbin`, the binary collations: code point order (UTF-8's byte order), with trailing blanks
// ignored as every comparison of the server ignores them.
int binaryCollate(void *, int aLength, const void *a, int bLength, const void *b)
{
    std::string_view left(static_cast<const char *>(a), static_cast<std::size_t>(aLength));
    std::string_view right(static_cast<const char *>(b), static_cast<std::size_t>(bLength));
    while (!left.empty() && left.back() == ' ')
        left.remove_suffix(1);
    while (!right.empty() && right.back() == ' ')
        right.remove_suffix(1);
    int order = left.compare(right);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

std::string currentDateTime()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
        % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return parseDateTime(buffer);
}

namespace {

// tds_duplicate_key(number, text, key...): a unique index's check found the row's key in
// another row. Fails with the error, the key shown as the server shows it: "(1, <NULL>, abc)".
void duplicateKeyFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string key;
    for (int i = 2; i < argc; ++i) {
        key += i == 2 ? "" : ", ";
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            key += "<NULL>";
        else
            key += reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
    }
    resultError(ctx, sqlite3_value_int(argv[0]), false,
                reinterpret_cast<const char *>(sqlite3_value_text(argv[1])) + std::string(" (")
                    + key + ").");
}

void duplicateIgnoredFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    static_cast<FunctionContext *>(sqlite3_user_data(ctx))->duplicateIgnored = true;
    sqlite3_result_null(ctx);
}

} // namespace

void registerFunctions(sqlite3 *db, FunctionContext *context)
{
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation(db, kCollation, SQLITE_UTF8, nullptr, collate);
    sqlite3_create_collation(db, "tdsbin", SQLITE_UTF8, nullptr, binaryCollate);
    sqlite3_create_function(db, "tds_cast", 3, deterministic, nullptr, castFunction<false>, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_try_cast", 3, deterministic, nullptr, castFunction<true>,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_store", 3, deterministic, nullptr, storeFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_identity_next", 0, SQLITE_UTF8, context, identityNextFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_identity_seen", 1, SQLITE_UTF8, context, identitySeenFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_duplicate_key", -1, SQLITE_UTF8, nullptr, duplicateKeyFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_duplicate_ignored", 0, SQLITE_UTF8, context,
                            duplicateIgnoredFunction, nullptr, nullptr);
    sqlite3_create_function(db, "tds_getdate", 0, SQLITE_UTF8, nullptr, getdateFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "like", 2, deterministic, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, deterministic, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "tds_upper", 1, deterministic, nullptr, upperFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_lower", 1, deterministic, nullptr, lowerFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_len", 1, deterministic, nullptr, lenFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_substring", 3, deterministic, nullptr, substringFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_replicate", 2, deterministic, nullptr, replicateFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_charindex", 2, deterministic, nullptr, charindexFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_charindex", 3, deterministic, nullptr, charindexFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_dateadd", 3, deterministic, nullptr, dateaddFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_datediff", 3, deterministic, nullptr, datediffFunction,
                            nullptr, nullptr);
    sqlite3_create_function(db, "tds_div", 2, deterministic, nullptr, divideFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_mod", 2, deterministic, nullptr, moduloFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "tds_binary_key", 1, deterministic, nullptr, binaryKeyFunction,
                            nullptr, nullptr);
}

std::optional<FunctionError> decodeFunctionError(const std::string &message)
{
    std::size_t at = message.find(kErrorPrefix);
    if (at == std::string::npos)
        return std::nullopt;
    std::string rest = message.substr(at + kErrorPrefix.size());
    std::size_t colon = rest.find(':');
    if (colon == std::string::npos || colon + 2 >= rest.size())
        return std::nullopt;
    FunctionError error;
    error.number = std::atoi(rest.substr(0, colon).c_str());
    error.abortsBatch = rest[colon + 1] == 'a';
    error.text = rest.substr(colon + 3);
    return error;
}

} // namespace tdslite::engine
