#include "CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace tdslite::wire {

namespace {

// One converter per thread: an iconv descriptor keeps state and must not be shared.
class Cp936Converter
{
public:
    Cp936Converter() : cd_(iconv_open("CP936", "UTF-16LE"))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("the C library cannot convert to code page 936");
    }
    ~Cp936Converter() { iconv_close(cd_); }
    Cp936Converter(const Cp936Converter &) = delete;
    Cp936Converter &operator=(const Cp936Converter &) = delete;

    // Converts one BMP character; false when the code page lacks it.
    bool convert(char16_t unit, std::vector<std::uint8_t> &out)
    {
        char input[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char output[8];
        char *in = input;
        char *outp = output;
        std::size_t inLeft = sizeof input;
        std::size_t outLeft = sizeof output;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        out.insert(out.end(), output, outp);
        return true;
    }

private:
    iconv_t cd_;
};

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

std::vector<std::uint8_t> encodeCp936(std::u16string_view text)
{
    thread_local Cp936Converter converter;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        // Code page 936 has no characters outside the BMP; each half of a pair becomes '?'.
        if (isSurrogate(c) || !converter.convert(c, out))
            out.push_back('?');
    }
    return out;
}

} // namespace tdslite::wire
