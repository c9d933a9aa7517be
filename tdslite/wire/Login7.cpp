#include "Login7.h"

#include "ByteReader.h"

namespace tdslite::wire {

namespace {

// The fixed part ends with (offset, length) pairs; lengths count UTF-16 code units.
constexpr std::size_t kHostNameField = 36;
constexpr std::size_t kUserNameField = 40;
constexpr std::size_t kPasswordField = 44;
constexpr std::size_t kAppNameField = 48;
constexpr std::size_t kServerNameField = 52;
constexpr std::size_t kLanguageField = 64;
constexpr std::size_t kDatabaseField = 68;
constexpr std::size_t kFixedPartSize = 94;

struct Field
{
    std::uint16_t offset;
    std::uint16_t length;
};

Field fieldAt(std::span<const std::uint8_t> payload, std::size_t at)
{
    ByteReader r(payload);
    r.seek(at);
    Field f;
    f.offset = r.u16();
    f.length = r.u16();
    return f;
}

std::u16string textField(std::span<const std::uint8_t> payload, std::size_t at)
{
    Field f = fieldAt(payload, at);
    ByteReader r(payload);
    r.seek(f.offset);
    return r.utf16(f.length);
}

} // namespace

std::u16string deobfuscatePassword(std::span<const std::uint8_t> raw)
{
    std::u16string password(raw.size() / 2, u'\0');
    auto clear = [](std::uint8_t b) {
        b ^= 0xA5;
        return static_cast<std::uint8_t>((b << 4) | (b >> 4));
    };
    for (std::size_t i = 0; i < password.size(); ++i)
        password[i] = static_cast<char16_t>(clear(raw[2 * i]) | (clear(raw[2 * i + 1]) << 8));
    return password;
}

Login7 parseLogin7(std::span<const std::uint8_t> payload)
{
    ByteReader r(payload);
    std::uint32_t declaredLength = r.u32();
    if (declaredLength > payload.size() || payload.size() < kFixedPartSize)
        throw ProtocolError("LOGIN7 record shorter than its declared length");

    Login7 login;
    login.tdsVersion = r.u32();
    login.packetSize = r.u32();
    login.hostName = textField(payload, kHostNameField);
    login.userName = textField(payload, kUserNameField);
    Field password = fieldAt(payload, kPasswordField);
    ByteReader pr(payload);
    pr.seek(password.offset);
    login.password = deobfuscatePassword(pr.take(std::size_t {password.length} * 2));
    login.appName = textField(payload, kAppNameField);
    login.serverName = textField(payload, kServerNameField);
    login.language = textField(payload, kLanguageField);
    login.database = textField(payload, kDatabaseField);
    return login;
}

} // namespace tdslite::wire
