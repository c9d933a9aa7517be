#pragma once

// Text helpers shared by the engine: UTF-8 <-> UTF-16, the collation's case folding, and the
// code page 936 (GBK) encoding that char/varchar lengths are measured in.

#include <cstddef>
#include <string>
#include <string_view>

namespace tdslite::engine {

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);

// Number of code points in valid UTF-8.
std::size_t characterCount(std::string_view utf8);
// The longest prefix of at most `characters` code points.
std::string_view firstCharacters(std::string_view utf8, std::size_t characters);

// Compares as the database's case-insensitive, accent-sensitive collation does, with trailing
// blanks ignored. Returns <0, 0 or >0.
int compareCaseInsensitive(std::string_view a, std::string_view b);
// The database collation's order: as compareCaseInsensitive, with Chinese characters in code page
// 936 order (by pinyin for the common characters) instead of code point order.
int compareCollated(std::string_view a, std::string_view b);
// Lower-cases what the collation treats as case pairs; keys for case-insensitive maps.
std::string foldCase(std::string_view utf8);
char32_t foldCharacter(char32_t c);
// UPPER() of the text: the case pairs the collation knows.
std::string upperCase(std::string_view utf8);

// Encodes to code page 936. Characters the code page lacks become '?', as the server stores them.
std::string toGbk(std::string_view utf8);
std::string fromGbk(std::string_view gbk);
// True when every character has a code page 936 encoding.
bool gbkRepresentable(std::string_view utf8);
// Byte length in code page 936 (a CJK character takes two bytes).
std::size_t gbkLength(std::string_view utf8);
// The longest prefix whose code page 936 encoding fits in `bytes`.
std::string_view firstGbkBytes(std::string_view utf8, std::size_t bytes);

} // namespace tdslite::engine
