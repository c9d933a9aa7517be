#include <wire/CodePage.h>

#include <gtest/gtest.h>

namespace {

using tdslite::wire::encodeCp936;
using Bytes = std::vector<std::uint8_t>;

TEST(CodePage936, EncodesTextAndReplacesWhatItCannotHold)
{
    struct Case
    {
        const char *name;
        std::u16string text;
        Bytes expected;
    };
    const Case cases[] = {
        {"ascii", u"A1 z", {'A', '1', ' ', 'z'}},
        {"plate", u"闽A12345", {0xC3, 0xF6, 'A', '1', '2', '3', '4', '5'}},
        {"euro is in the code page", u"€", {0x80}},
        {"thai is not", u"กa", {'?', 'a'}},
        {"a pair outside the BMP is two units", u"😀", {'?', '?'}},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)) + u"x", {'?', 'x'}},
        {"empty", u"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeCp936(c.text), c.expected);
    }
}

} // namespace
