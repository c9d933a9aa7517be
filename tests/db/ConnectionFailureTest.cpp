// The real ODBC path where no server is needed: connections that cannot be made.

#include "db/Connection.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qkq::db {
namespace {

// A loopback port that is bound but not listening, so a connection attempt is refused at once;
// or, when listening, one whose connections are queued but never answered.
class LocalPort
{
public:
    explicit LocalPort(bool listening)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0
            && (!listening || ::listen(fd_, 4) == 0))
            port_ = ntohs(address.sin_port);
    }
    ~LocalPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LocalPort(const LocalPort &) = delete;
    LocalPort &operator=(const LocalPort &) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(ConnectionFailure, RefusedServerThrowsAndStaysClosed)
{
    LocalPort refusing(false);
    ASSERT_NE(refusing.port(), 0);
    Connection connection;
    const QString text = QStringLiteral("DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={%1};UID={sa};"
                                        "PWD={x};DATABASE={db};TDS_Version=7.4;")
                             .arg(refusing.port());
    try {
        connection.open(text, 5);
        FAIL() << "a refused connection opened";
    } catch (const Error &error) {
        EXPECT_TRUE(error.sqlState().startsWith(QStringLiteral("08")))
            << error.sqlState().toStdString();
        EXPECT_FALSE(error.message().startsWith(u'[')) << error.message().toStdString();
    }
    EXPECT_FALSE(connection.isOpen());
}

// Without the login time-out an unanswered server would hold the run forever.
TEST(ConnectionFailure, SilentServerFailsAfterTheLoginTimeout)
{
    LocalPort silent(true);
    ASSERT_NE(silent.port(), 0);
    Connection connection;
    const QString text = QStringLiteral("DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={%1};UID={sa};"
                                        "PWD={x};DATABASE={db};TDS_Version=7.4;")
                             .arg(silent.port());
    EXPECT_THROW(connection.open(text, 1), Error);
    EXPECT_FALSE(connection.isOpen());
}

TEST(ConnectionFailure, UnknownDriverIsAnError)
{
    Connection connection;
    EXPECT_THROW(connection.open(QStringLiteral("DRIVER={No Such Driver 42};SERVER={h};"), 1),
                 Error);
    EXPECT_FALSE(connection.isOpen());
}

TEST(ConnectionFailure, StatementsOnAClosedConnectionThrow)
{
    Connection connection;
    EXPECT_THROW(connection.execute(QStringLiteral("select 1")), Error);
    EXPECT_THROW(connection.hasRows(QStringLiteral("select 1")), Error);
}

} // namespace
} // namespace qkq::db
