#pragma once

// How this server introduces itself: the name in LOGINACK and the server name carried by ERROR
// and INFO tokens. The version it reports comes from the backend (ServerVersion).

#include <cstdint>
#include <string_view>

namespace tdslite::wire {

inline constexpr std::u16string_view kServerProgramName = u"tdslite";
inline constexpr std::u16string_view kServerName = u"tdslite";
inline constexpr std::uint32_t kTds74 = 0x74000004;

} // namespace tdslite::wire
