#pragma once

// char/varchar values travel in the collation's code page (936 for Chinese_PRC_CI_AS). A
// character the code page cannot hold becomes '?', exactly one per character, the way the
// server's own conversion from Unicode does it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdslite::wire {

std::vector<std::uint8_t> encodeCp936(std::u16string_view text);

} // namespace tdslite::wire
