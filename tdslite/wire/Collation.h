#pragma once

// The server and every database use Chinese_PRC_CI_AS: LCID 0x0804, case-insensitive,
// accent-sensitive, kana- and width-insensitive, sort id 0. Clients derive code page 936 from it.

#include <array>
#include <cstdint>

namespace tdslite::wire {

inline constexpr std::array<std::uint8_t, 5> kServerCollation {0x04, 0x08, 0xD0, 0x00, 0x00};

} // namespace tdslite::wire
