#pragma once

// SQL Batch: optional ALL_HEADERS (required from TDS 7.2 on) followed by the UTF-16LE text.

#include <cstdint>
#include <span>
#include <string>

namespace tdslite::wire {

std::u16string parseSqlBatch(std::span<const std::uint8_t> payload, bool hasAllHeaders);

} // namespace tdslite::wire
