#include <server/ScriptedBackend.h>
#include <server/Server.h>

#include <gtest/gtest.h>

namespace {

using namespace tdslite;

TEST(ServerStart, RefusesAddressesItCannotListenOn)
{
    scripted::ScriptedBackend backend;
    Server first(backend, ServerOptions {u"sa", u"unused"});
    std::uint16_t port = first.start();
    ASSERT_NE(port, 0);

    struct Case
    {
        const char *name;
        std::string address;
        std::uint16_t port;
        const char *mentions;
    };
    const Case cases[] = {
        {"port taken", "127.0.0.1", port, "cannot bind 127.0.0.1:"},
        {"not an IPv4 address", "localhost", 0, "not an IPv4 address: localhost"},
        {"address not on this machine", "192.0.2.1", 0, "cannot bind 192.0.2.1:0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions options {u"sa", u"unused"};
        options.bindAddress = c.address;
        options.port = c.port;
        Server second(backend, options);
        try {
            second.start();
            ADD_FAILURE() << "started on " << c.address;
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

} // namespace
