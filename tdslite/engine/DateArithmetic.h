#pragma once

// DATEADD and DATEDIFF on datetime values held as canonical text.

#include <cstdint>
#include <optional>
#include <string>

namespace tdslite::engine {

enum class DatePart { Year, Month, Day, Hour, Minute, Second, Millisecond };

// The part a DATEADD/DATEDIFF abbreviation names ("dd", "month", ...); nullopt when unknown.
std::optional<DatePart> datePartNamed(const std::string &name);

// Throws ConversionError 517 when the result leaves the datetime range.
std::string addToDate(DatePart part, std::int64_t amount, const std::string &canonical);
// The number of part boundaries crossed from `from` to `to`, as the server counts them.
std::int64_t dateDifference(DatePart part, const std::string &from, const std::string &to);

} // namespace tdslite::engine
