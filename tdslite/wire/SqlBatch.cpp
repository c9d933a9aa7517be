#include "SqlBatch.h"

#include "ByteReader.h"

namespace tdslite::wire {

std::u16string parseSqlBatch(std::span<const std::uint8_t> payload, bool hasAllHeaders)
{
    ByteReader r(payload);
    if (hasAllHeaders) {
        std::uint32_t total = r.u32();
        if (total < 4)
            throw ProtocolError("ALL_HEADERS shorter than its own length field");
        r.seek(total);
    }
    if (r.remaining() % 2 != 0)
        throw ProtocolError("SQL batch text is not whole UTF-16 code units");
    return r.utf16(r.remaining() / 2);
}

} // namespace tdslite::wire
