#pragma once

// Little-endian appends into a byte buffer: the encoding every TDS token and header field uses,
// except the few big-endian fields the callers write with appendU16BE / appendU32BE.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdslite::wire {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter
{
public:
    explicit ByteWriter(Bytes &out) : out_(out) { }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void u64(std::uint64_t v) { le(v, 8); }
    void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
    void u16be(std::uint16_t v)
    {
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void u32be(std::uint32_t v)
    {
        u16be(static_cast<std::uint16_t>(v >> 16));
        u16be(static_cast<std::uint16_t>(v));
    }
    void bytes(const std::uint8_t *data, std::size_t size)
    {
        out_.insert(out_.end(), data, data + size);
    }
    void bytes(const Bytes &data) { out_.insert(out_.end(), data.begin(), data.end()); }
    // UTF-16LE code units, no length prefix.
    void utf16(std::u16string_view text)
    {
        for (char16_t c : text)
            u16(static_cast<std::uint16_t>(c));
    }
    // B_VARCHAR: a one-byte length in characters, then UTF-16LE. Longer text is cut at 255.
    void bVarChar(std::u16string_view text)
    {
        text = text.substr(0, 255);
        u8(static_cast<std::uint8_t>(text.size()));
        utf16(text);
    }
    // US_VARCHAR: a two-byte length in characters, then UTF-16LE.
    void usVarChar(std::u16string_view text)
    {
        text = text.substr(0, 0xFFFF);
        u16(static_cast<std::uint16_t>(text.size()));
        utf16(text);
    }

    std::size_t size() const { return out_.size(); }
    // Overwrites a two-byte little-endian length written earlier as a placeholder.
    void patchU16(std::size_t at, std::uint16_t v)
    {
        out_[at] = static_cast<std::uint8_t>(v);
        out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

private:
    void le(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    Bytes &out_;
};

} // namespace tdslite::wire
