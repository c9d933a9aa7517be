#pragma once

// How each column type of the backend travels: its TYPE_INFO in COLMETADATA and each value's
// bytes in ROW. All types use their nullable wire form, so any value may be NULL.

#include "ByteWriter.h"

#include <backend/Backend.h>

#include <stdexcept>
#include <string>

namespace tdslite::wire {

// A value that does not fit its column (wrong kind, a decimal beyond its precision). The
// session reports it to the client as an error instead of sending a wrong row.
class ValueEncodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

void writeTypeInfo(ByteWriter &out, const ColumnType &type);
void writeValue(ByteWriter &out, const ColumnType &type, const Value &value);

// Exposed for their edge cases: the wire's decimal magnitude and datetime clock.
struct EncodedDecimal
{
    bool negative = false;
    unsigned __int128 magnitude = 0;
};
// "-12.3" at scale 4 -> negative, 123000. Extra fraction digits round half away from zero.
EncodedDecimal scaleDecimal(const std::string &text, std::uint8_t scale, std::uint8_t precision);
// Milliseconds since midnight to the wire's 1/300-second ticks.
std::uint32_t millisecondsToTicks(std::int32_t milliseconds);
// Bytes a DECIMALN value of this precision occupies, sign byte included.
std::uint8_t decimalStorageSize(std::uint8_t precision);

} // namespace tdslite::wire
