#include <wire/ByteWriter.h>
#include <wire/Login7.h>
#include <wire/Prelogin.h>
#include <wire/ProtocolError.h>
#include <wire/SqlBatch.h>
#include <wire/TransactionRequest.h>

#include <gtest/gtest.h>

namespace {

using namespace tdslite::wire;

std::uint8_t obfuscate(std::uint8_t b)
{
    return static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
}

// A LOGIN7 record laid out the way clients build it: fixed part, then the variable strings.
Bytes login7Record(const std::u16string &user, const std::u16string &password,
                   const std::u16string &database)
{
    const std::u16string host = u"field-pc";
    const std::u16string app = u"qkq";
    const std::u16string server = u"127.0.0.1";
    Bytes fixed;
    ByteWriter f(fixed);
    f.u32(0); // length, patched below
    f.u32(0x74000004);
    f.u32(8192);
    f.u32(7);
    f.u32(1234);
    f.u32(0);
    f.u8(0xE0);
    f.u8(0x03);
    f.u8(0);
    f.u8(0);
    f.u32(0);
    f.u32(0x0804);

    Bytes data;
    std::uint16_t offset = 94;
    auto text = [&](const std::u16string &value, bool scramble) {
        f.u16(static_cast<std::uint16_t>(offset + data.size()));
        f.u16(static_cast<std::uint16_t>(value.size()));
        Bytes raw;
        ByteWriter(raw).utf16(value);
        for (auto b : raw)
            data.push_back(scramble ? obfuscate(b) : b);
    };
    text(host, false);
    text(user, false);
    text(password, true);
    text(app, false);
    text(server, false);
    text(u"", false); // extension
    text(u"ODBC", false);
    text(u"", false); // language
    text(database, false);
    for (int i = 0; i < 6; ++i)
        f.u8(0); // client id
    text(u"", false); // SSPI
    text(u"", false); // attach file
    text(u"", false); // change password
    f.u32(0);
    EXPECT_EQ(fixed.size(), 94u);
    fixed.insert(fixed.end(), data.begin(), data.end());
    std::uint32_t length = static_cast<std::uint32_t>(fixed.size());
    for (int i = 0; i < 4; ++i)
        fixed[i] = static_cast<std::uint8_t>(length >> (8 * i));
    return fixed;
}

TEST(Login7Parsing, ReadsIdentityAndClearsThePassword)
{
    Login7 login = parseLogin7(login7Record(u"sa", u"pá55·枫}", u"velquorYKT枫岭新城0329"));
    EXPECT_EQ(login.tdsVersion, 0x74000004u);
    EXPECT_EQ(login.packetSize, 8192u);
    EXPECT_EQ(login.hostName, u"field-pc");
    EXPECT_EQ(login.userName, u"sa");
    EXPECT_EQ(login.password, u"pá55·枫}");
    EXPECT_EQ(login.appName, u"qkq");
    EXPECT_EQ(login.serverName, u"127.0.0.1");
    EXPECT_EQ(login.language, u"");
    EXPECT_EQ(login.database, u"velquorYKT枫岭新城0329");
}

TEST(Login7Parsing, RejectsRecordsThatLie)
{
    Bytes record = login7Record(u"sa", u"x", u"master");
    Bytes truncated(record.begin(), record.begin() + 60);
    Bytes badOffset = record;
    badOffset[40] = 0xFF; // user name offset far beyond the record
    badOffset[41] = 0x7F;
    Bytes longerThanSent = record;
    longerThanSent[0] = static_cast<std::uint8_t>(record.size() + 1);
    for (const Bytes *bad : {&truncated, &badOffset, &longerThanSent})
        EXPECT_THROW(parseLogin7(*bad), ProtocolError);
}

TEST(PreloginParsing, FindsTheEncryptionOptionThroughItsOffset)
{
    for (std::uint8_t choice : {0, 1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(choice));
        // VERSION and ENCRYPTION options, then the terminator and their values.
        Bytes payload {0x00, 0, 11, 0, 6, 0x01, 0, 17, 0, 1, 0xFF, 9, 0, 0, 0, 0, 0, choice};
        EXPECT_EQ(parsePrelogin(payload).encryption, static_cast<Encryption>(choice));
    }
    Bytes pointsPastTheEnd {0x01, 0, 40, 0, 1, 0xFF};
    EXPECT_THROW(parsePrelogin(pointsPastTheEnd), ProtocolError);
}

TEST(PreloginParsing, OurAnswerSaysEncryptionIsNotSupported)
{
    PreloginRequest answer = parsePrelogin(buildPreloginResponse());
    EXPECT_EQ(answer.encryption, Encryption::NotSupported);
}

TEST(SqlBatchParsing, SkipsAllHeadersAndReadsUtf16Text)
{
    Bytes withHeaders;
    ByteWriter w(withHeaders);
    w.u32(22); // ALL_HEADERS total
    w.u32(18); // transaction descriptor header
    w.u16(2);
    w.u64(0);
    w.u32(1);
    w.utf16(u"select N'闽A12345'");
    EXPECT_EQ(parseSqlBatch(withHeaders, true), u"select N'闽A12345'");

    Bytes plain;
    ByteWriter(plain).utf16(u"go");
    EXPECT_EQ(parseSqlBatch(plain, false), u"go");

    Bytes odd = plain;
    odd.push_back(0);
    EXPECT_THROW(parseSqlBatch(odd, false), ProtocolError);
    Bytes headerTooLong {100, 0, 0, 0, 'a', 0};
    EXPECT_THROW(parseSqlBatch(headerTooLong, true), ProtocolError);
}

TEST(TransactionRequestParsing, ReadsBeginCommitRollbackAndTheChainedBegin)
{
    using Kind = TransactionRequest::Kind;
    struct Case
    {
        const char *name;
        Bytes request; // after ALL_HEADERS
        Kind kind;
        bool beginNext;
    };
    const Case cases[] = {
        {"begin", {5, 0, 0, 0}, Kind::Begin, false},
        {"commit", {7, 0, 0, 0}, Kind::Commit, false},
        {"commit and begin", {7, 0, 0, 1, 0, 0}, Kind::Commit, true},
        {"named rollback", {8, 0, 2, 't', 0, 'x', 0, 0}, Kind::Rollback, false},
        {"rollback and begin", {8, 0, 0, 1, 0, 0}, Kind::Rollback, true},
        {"distributed enlistment", {1, 0, 0, 0}, Kind::Unsupported, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload {4, 0, 0, 0};
        payload.insert(payload.end(), c.request.begin(), c.request.end());
        TransactionRequest request = parseTransactionRequest(payload);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.beginNext, c.beginNext);
    }
    Bytes commitWithoutFlags {4, 0, 0, 0, 7, 0, 0};
    EXPECT_THROW(parseTransactionRequest(commitWithoutFlags), ProtocolError);
}

} // namespace
