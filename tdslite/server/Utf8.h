#pragma once

// UTF-8 at the program's edges (command line, environment, script files, stderr) and UTF-16
// inside. Malformed UTF-8 becomes U+FFFD rather than being dropped.

#include <string>
#include <string_view>

namespace tdslite::server {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace tdslite::server
