#include <wire/TypeEncoding.h>

#include <gtest/gtest.h>

namespace {

using namespace tdslite;
using namespace tdslite::wire;

TEST(DecimalScaling, ScalesRoundsAndRejects)
{
    struct Case
    {
        std::string text;
        std::uint8_t scale;
        std::uint8_t precision;
        bool negative;
        std::uint64_t magnitude;
    };
    const Case cases[] = {
        {"-12.34", 4, 18, true, 123400}, {"12.", 2, 5, false, 1200},
        {".5", 1, 2, false, 5},          {"0.00005", 4, 10, false, 1},
        {"0.00004", 4, 10, false, 0},    {"-0.00001", 4, 10, false, 0},
        {"+7", 0, 1, false, 7},          {"9999", 0, 4, false, 9999},
        {"-0012.5", 0, 3, true, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EncodedDecimal e = scaleDecimal(c.text, c.scale, c.precision);
        EXPECT_EQ(e.negative, c.negative);
        EXPECT_EQ(static_cast<std::uint64_t>(e.magnitude), c.magnitude);
    }
    for (const char *bad : {"", "-", "1e5", "1.2.3", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(scaleDecimal(bad, 2, 10), ValueEncodingError);
    }
    EXPECT_THROW(scaleDecimal("10000", 0, 4), ValueEncodingError);
    EXPECT_THROW(scaleDecimal("1.5", 2, 2), ValueEncodingError);
}

TEST(DecimalScaling, HoldsThirtyEightDigits)
{
    EncodedDecimal e = scaleDecimal("99999999999999999999999999999999999999", 0, 38);
    unsigned __int128 expected = 0;
    for (int i = 0; i < 38; ++i)
        expected = expected * 10 + 9;
    EXPECT_TRUE(e.magnitude == expected);
}

TEST(DateTimeClock, MillisecondsBecomeThreeHundredthsRounded)
{
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 1}, {997, 299}, {1000, 300}, {86399997, 25919999},
    };
    for (auto [ms, ticks] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(millisecondsToTicks(ms), ticks);
    }
}

Bytes encode(const ColumnType &type, const Value &value)
{
    Bytes out;
    ByteWriter w(out);
    writeValue(w, type, value);
    return out;
}

TEST(ValueEncoding, LaysOutValuesAsTheWireExpects)
{
    struct Case
    {
        const char *name;
        ColumnType type;
        Value value;
        Bytes expected;
    };
    const Case cases[] = {
        {"smallint", {TypeId::SmallInt}, std::int64_t {-2}, {2, 0xFE, 0xFF}},
        {"bit", {TypeId::Bit}, std::int64_t {5}, {1, 1}},
        {"decimal(5,2)", {TypeId::Decimal, 0, 5, 2}, DecimalText {"-1.5"}, {5, 0, 150, 0, 0, 0}},
        {"money high half first",
         {TypeId::Money},
         DecimalText {"1"},
         {8, 0, 0, 0, 0, 0x10, 0x27, 0, 0}},
        {"datetime", {TypeId::DateTime}, DateTimeValue {1, 1000}, {8, 1, 0, 0, 0, 44, 1, 0, 0}},
        {"char pads with spaces", {TypeId::Char, 3}, std::u16string(u"a"), {3, 0, 'a', ' ', ' '}},
        {"nchar pads with UTF-16 spaces",
         {TypeId::NChar, 2},
         std::u16string(u"枫"),
         {4, 0, 0xAB, 0x67, ' ', 0}},
        {"binary pads with zeros", {TypeId::Binary, 3}, Bytes {7}, {3, 0, 7, 0, 0}},
        {"varchar null", {TypeId::VarChar, 10}, std::monostate {}, {0xFF, 0xFF}},
        {"int null", {TypeId::Int}, std::monostate {}, {0}},
        {"nvarchar(max) as PLP",
         {TypeId::NVarChar, kMaxLength},
         std::u16string(u"a"),
         {2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0, 0}},
        {"empty varchar(max) has only the terminator",
         {TypeId::VarChar, kMaxLength},
         std::u16string(),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"varbinary(max) null", {TypeId::VarBinary, kMaxLength}, std::monostate {}, Bytes(8, 0xFF)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.type, c.value), c.expected);
    }
}

TEST(ValueEncoding, RefusesValuesThatDoNotFitTheirColumn)
{
    struct Case
    {
        const char *name;
        ColumnType type;
        Value value;
    };
    const Case cases[] = {
        {"text in an int", {TypeId::Int}, std::u16string(u"1")},
        {"number in a varchar", {TypeId::VarChar, 5}, std::int64_t {1}},
        {"decimal beyond its precision", {TypeId::Decimal, 0, 3, 1}, DecimalText {"100"}},
        {"bytes in a datetime", {TypeId::DateTime}, Bytes {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(encode(c.type, c.value), ValueEncodingError);
    }
}

} // namespace
