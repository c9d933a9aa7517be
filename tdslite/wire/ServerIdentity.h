#pragma once

// How this server introduces itself: the product version it reports in PRELOGIN and LOGINACK,
// the name in LOGINACK and the server name carried by ERROR and INFO tokens.

#include <cstdint>
#include <string_view>

namespace tdslite::wire {

inline constexpr std::uint32_t kServerVersionMajor = 12;
inline constexpr std::uint32_t kServerVersionMinor = 0;
inline constexpr std::uint32_t kServerVersionBuild = 2000;
inline constexpr std::u16string_view kServerProgramName = u"tdslite";
inline constexpr std::u16string_view kServerName = u"tdslite";
inline constexpr std::uint32_t kTds74 = 0x74000004;

} // namespace tdslite::wire
