/*
 * Converts text between UTF-8, UTF-16 and code page 936 (GBK), and gives the collation's case
 * folding and comparison over decoded code points. The private decode and encode helpers carry
 * every UTF-8 loop, and fold and the upper lambda map the case pairs. The GBK functions all share
 * one per-thread iconv descriptor for each direction, and they reset its shift state before each
 * use. Pure-ASCII input skips iconv entirely.
 */
#include "TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace tdslite::engine {

namespace {

// Decodes one code point at `i` and advances it; malformed bytes decode as themselves.
char32_t decode(std::string_view s, std::size_t &i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Counts the continuation bytes from the lead byte's high bits. For example, 0xE4 >> 4 is 14,
    // so two bytes follow. A stray continuation byte or a byte from 0xF8 up gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A lead byte whose sequence would run past the end is returned as a single raw byte.
    if (extra <= 0 || i + extra >= s.size()) {
        ++i;
        return c;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. For E4 B8 AD, this gives 0x04, then 0x138, then 0x4E2D.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += extra + 1;
    return cp;
}

void encode(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Maps upper to lower case for ASCII, Latin-1 (0xD7 is left alone), Greek (0x3A2 is skipped), both
// Cyrillic blocks (0x400–0x40F moves by 80) and full-width Latin. Latin Extended-A pairs run even
// to odd, so 0x100 becomes 0x101. Everything else is returned unchanged.
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) // full-width Latin
        return c + 32;
    if (c >= 0x100 && c <= 0x17F && (c % 2) == 0)
        return c + 1;
    return c;
}

struct IconvCloser
{
    void operator()(iconv_t cd) const { iconv_close(cd); }
};

// One converter per thread: iconv descriptors keep state and are not thread-safe.
iconv_t converter(bool toGbkDirection)
{
    struct Pair
    {
        iconv_t to = reinterpret_cast<iconv_t>(-1);
        iconv_t from = reinterpret_cast<iconv_t>(-1);
        ~Pair()
        {
            if (to != reinterpret_cast<iconv_t>(-1))
                iconv_close(to);
            if (from != reinterpret_cast<iconv_t>(-1))
                iconv_close(from);
        }
    };
    thread_local Pair pair;
    // This is a reference, so the lazily opened descriptor is stored back into the thread's pair.
    // The pair's destructor closes it when the thread exits.
    iconv_t &cd = toGbkDirection ? pair.to : pair.from;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = toGbkDirection ? iconv_open("CP936", "UTF-8") : iconv_open("UTF-8", "CP936");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("code page 936 is not available in iconv");
    }
    return cd;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A high surrogate followed by a low one combines into one code point. For example, D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other unit, including a lone surrogate,
    // is encoded as it stands.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        encode(cp, out);
    }
    return out;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = decode(text, i);
        // Code points from 0x10000 up are split into a surrogate pair. For 0x1F600, the offset
        // 0xF600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    // Each byte that is not a continuation byte (10xxxxxx) starts one code point.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string_view firstCharacters(std::string_view utf8, std::size_t characters)
{
    // Every code point takes at least one byte, so input no longer than the limit needs no scan.
    if (utf8.size() <= characters)
        return utf8;
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < utf8.size(); ++n)
        decode(utf8, i);
    return utf8.substr(0, i);
}

int compareCaseInsensitive(std::string_view a, std::string_view b)
{
    // Trailing blanks are trimmed first, so "abc " and "ABC" compare equal.
    while (!a.empty() && a.back() == ' ')
        a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ')
        b.remove_suffix(1);
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = fold(decode(a, i));
        char32_t y = fold(decode(b, j));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one side runs out first, the longer side sorts higher.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

char32_t foldCharacter(char32_t c)
{
    return fold(c);
}

std::string upperCase(std::string_view utf8)
{
    auto upper = [](char32_t c) -> char32_t {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') ? c - 32 : c;
        // Reverses fold's ranges. For Latin Extended-A, only odd code points step down by one.
        if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
            || (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
            return c - 32;
        if (c >= 0x450 && c <= 0x45F)
            return c - 80;
        if (c >= 0x101 && c <= 0x17F && (c % 2) == 1)
            return c - 1;
        return c;
    };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        encode(upper(decode(utf8, i)), out);
    return out;
}

std::string foldCase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        encode(fold(decode(utf8, i)), out);
    return out;
}

namespace {

// Converts the whole text in one call; false when a character has no encoding.
bool wholeToGbk(std::string_view utf8, std::string &out)
{
    iconv_t cd = converter(true);
    // Passing null buffers resets the descriptor's shift state left by an earlier call on this
    // thread.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The buffer holds the input length plus four bytes, relying on the rule stated in
    // firstGbkBytes.
    out.assign(utf8.size() + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    // A single failing character makes the whole call fail, which sends toGbk to its per-character
    // path.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return true;
}

} // namespace

bool gbkRepresentable(std::string_view utf8)
{
    if (isAscii(utf8))
        return true;
    std::string ignored;
    return wholeToGbk(utf8, ignored);
}

int compareCollated(std::string_view a, std::string_view b)
{
    // For pure ASCII, GBK bytes equal the input, so the code-point comparison gives the same
    // order.
    if (isAscii(a) && isAscii(b))
        return compareCaseInsensitive(a, b);
    while (!a.empty() && a.back() == ' ')
        a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ')
        b.remove_suffix(1);
    // Folding happens before encoding, so case differences never reach the code page 936 byte
    // order.
    int byGbk = toGbk(foldCase(a)).compare(toGbk(foldCase(b)));
    if (byGbk != 0)
        return byGbk < 0 ? -1 : 1;
    // Characters outside the code page all encode as '?': tell them apart by code point.
    return compareCaseInsensitive(a, b);
}

std::string toGbk(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    std::string whole;
    if (wholeToGbk(utf8, whole))
        return whole;
    iconv_t cd = converter(true);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    // Converts one decoded character at a time. On failure the state is reset and a single '?' is
    // appended, so the remaining characters still convert.
    while (i < utf8.size()) {
        std::size_t start = i;
        decode(utf8, i);
        // Eight bytes are ample for one character's encoding.
        char buffer[8];
        char *in = const_cast<char *>(utf8.data() + start);
        std::size_t inLeft = i - start;
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
        } else {
            out.append(buffer, outPtr);
        }
    }
    return out;
}

std::string fromGbk(std::string_view gbk)
{
    if (isAscii(gbk))
        return std::string(gbk);
    iconv_t cd = converter(false);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(gbk.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(gbk.data());
    std::size_t inLeft = gbk.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            // E2BIG ends conversion and keeps what was written. Any other error (an invalid or
            // incomplete sequence) drops one byte, writes '?' and resumes.
            if (errno == E2BIG)
                break;
            ++in; // an invalid byte: skip it, as a lossy decoder would
            --inLeft;
            if (outLeft > 0) {
                *outPtr++ = '?';
                --outLeft;
            }
        }
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

std::size_t gbkLength(std::string_view utf8)
{
    // ASCII bytes are one byte each in code page 936, so the UTF-8 size is the answer.
    return isAscii(utf8) ? utf8.size() : toGbk(utf8).size();
}

std::string_view firstGbkBytes(std::string_view utf8, std::size_t bytes)
{
    if (utf8.size() <= bytes) // no character takes more bytes in code page 936 than in UTF-8
        return utf8;
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t start = i;
        char32_t cp = decode(utf8, i);
        // Each non-ASCII character is measured by encoding it alone. A character the code page
        // lacks measures one byte, because it becomes '?'.
        std::size_t width = 1;
        if (cp >= 0x80) {
            std::string one;
            encode(cp, one);
            width = toGbk(one).size();
        }
        // For "中a" with a limit of 2, "中" uses 2 bytes. Adding 'a' would make 3, so the result is
        // the 3 UTF-8 bytes of "中".
        if (used + width > bytes)
            return utf8.substr(0, start);
        used += width;
    }
    return utf8;
}

} // namespace tdslite::engine
