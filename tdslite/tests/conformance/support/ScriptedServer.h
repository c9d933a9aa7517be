/*
 * Starts a Server over a ScriptedBackend as soon as it is constructed. Tests then script replies
 * through backend() and connect to port() with login sa and password(). A default-constructed
 * instance gets a new random password each time.
 */
#pragma once

// A scripted backend served on a free loopback port, with a fresh random password per
// fixture so no secret lives in the source.

#include <server/ScriptedBackend.h>
#include <server/Server.h>
#include <server/Utf8.h>

#include <random>
#include <string>

namespace tdslite::testing {

inline std::u16string randomPassword()
{
    // The alphabet leaves out l, o, I, O, 0 and 1. std::size counts the terminating null, so the
    // pick range 0 to size-2 never selects it. "Pw" plus 14 picks gives a 16-character password.
    static const char16_t alphabet[] = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 2);
    std::u16string password = u"Pw";
    for (int i = 0; i < 14; ++i)
        password += alphabet[pick(device)];
    return password;
}

using server::utf16ToUtf8;

class ScriptedServer
{
public:
    explicit ScriptedServer(std::u16string login = u"sa",
                            std::u16string password = randomPassword())
        : password_(password),
          server_(backend_, ServerOptions {std::move(login), std::move(password)})
    {
        // start() supplies the port that tests connect to; the port stays 0 only until this line
        // runs.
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
