#pragma once

// Bounds-checked little-endian reads over a received message. A read past the end throws
// ProtocolError, so a short or lying message can never be mistaken for zeros.

#include "ProtocolError.h"

#include <cstdint>
#include <span>
#include <string>

namespace tdslite::wire {

class ByteReader
{
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) { }

    std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::uint16_t u16be()
    {
        need(2);
        std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    void skip(std::size_t count)
    {
        need(count);
        pos_ += count;
    }
    std::span<const std::uint8_t> take(std::size_t count)
    {
        need(count);
        auto part = data_.subspan(pos_, count);
        pos_ += count;
        return part;
    }
    // count UTF-16LE code units.
    std::u16string utf16(std::size_t count)
    {
        auto raw = take(count * 2);
        std::u16string text(count, u'\0');
        for (std::size_t i = 0; i < count; ++i)
            text[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        return text;
    }

    std::size_t position() const { return pos_; }
    void seek(std::size_t position)
    {
        if (position > data_.size())
            throw ProtocolError("offset beyond the end of the message");
        pos_ = position;
    }
    std::size_t remaining() const { return data_.size() - pos_; }

private:
    void need(std::size_t count) const
    {
        if (count > data_.size() - pos_)
            throw ProtocolError("message shorter than its fields");
    }
    std::uint64_t le(int width)
    {
        need(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += static_cast<std::size_t>(width);
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace tdslite::wire
