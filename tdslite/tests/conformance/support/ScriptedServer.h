#pragma once

// A scripted backend served on a free loopback port, with a fresh random password per
// fixture so no secret lives in the source.

#include <server/ScriptedBackend.h>
#include <server/Server.h>

#include <random>
#include <string>

namespace tdslite::testing {

inline std::u16string randomPassword()
{
    static const char16_t alphabet[] = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 2);
    std::u16string password = u"Pw";
    for (int i = 0; i < 14; ++i)
        password += alphabet[pick(device)];
    return password;
}

inline std::string toUtf8(const std::u16string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class ScriptedServer
{
public:
    explicit ScriptedServer(std::u16string login = u"sa",
                            std::u16string password = randomPassword())
        : password_(password),
          server_(backend_, ServerOptions {std::move(login), std::move(password)})
    {
        port_ = server_.start();
    }

    scripted::ScriptedBackend &backend() { return backend_; }
    Server &server() { return server_; }
    std::uint16_t port() const { return port_; }
    const std::u16string &password() const { return password_; }

private:
    scripted::ScriptedBackend backend_;
    std::u16string password_;
    Server server_;
    std::uint16_t port_ = 0;
};

} // namespace tdslite::testing
