#include "ServerUnderTest.h"

#include "Scripts.h"
#include "db/SqlQuoting.h"
#include "migration/link/ConnectionString.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <atomic>
#include <iostream>
#include <stdexcept>

namespace qkq::testing_categories {
namespace {

// A suffix no other process of the lane uses at the same time: its process id and a counter.
std::string uniqueSuffix()
{
    static std::atomic<int> next {0};
    return "_qkq" + std::to_string(QCoreApplication::applicationPid()) + "_"
        + std::to_string(++next);
}

} // namespace

std::optional<NamedServer> namedServerFromEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString address = environment.value(QStringLiteral("QKQ_TEST_SERVER"));
    if (address.isEmpty())
        return std::nullopt;
    return NamedServer {address, environment.value(QStringLiteral("QKQ_TEST_LOGIN")),
                        environment.value(QStringLiteral("QKQ_TEST_PASSWORD"))};
}

ServerUnderTest::ServerUnderTest(tdslite::ServerVersion version)
    : named_(namedServerFromEnvironment())
{
    if (!named_)
        tdslite_ = std::make_unique<TdsliteInstance>(version);
}

ServerUnderTest::~ServerUnderTest()
{
    if (created_.empty())
        return;
    // A database still in use by a session the test left open cannot be dropped: end those
    // sessions first where the server allows it, then drop; a failure is said, never thrown
    // from here.
    try {
        SqlSession master = session("master");
        for (const std::string &database : created_) {
            const std::string quoted = tdslite::fixtures::quoteIdentifier(database);
            const std::string exists = "IF DB_ID("
                + db::unicodeLiteral(QString::fromStdString(database)).toStdString()
                + ") IS NOT NULL ";
            try {
                master.execute(exists + "ALTER DATABASE " + quoted
                               + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
            } catch (const std::exception &) {
                // An engine without SINGLE_USER still drops a database nobody uses.
            }
            try {
                master.execute(exists + "DROP DATABASE " + quoted);
            } catch (const std::exception &error) {
                std::cerr << "the test database " << database
                          << " was left on the server: " << error.what() << '\n';
            }
        }
    } catch (const std::exception &error) {
        std::cerr << "the test databases were left on the server: " << error.what() << '\n';
    }
}

TdsliteInstance &ServerUnderTest::tdslite()
{
    if (!tdslite_)
        throw std::logic_error("this test needs tdslite in-process, not the named server");
    return *tdslite_;
}

const TdsliteInstance &ServerUnderTest::tdslite() const
{
    if (!tdslite_)
        throw std::logic_error("this test needs tdslite in-process, not the named server");
    return *tdslite_;
}

QString ServerUnderTest::address() const
{
    return named_ ? named_->address : QStringLiteral("127.0.0.1,%1").arg(tdslite_->port());
}

std::optional<quint16> ServerUnderTest::loopbackPort() const
{
    if (!named_)
        return tdslite_->port();
    const ServerAddress where = parseServerAddress(named_->address);
    const bool loopback = where.host == QStringLiteral("127.0.0.1")
        || where.host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
    if (!loopback || !where.instance.isEmpty())
        return std::nullopt;
    return where.port.value_or(1433);
}

QString ServerUnderTest::login() const
{
    return named_ ? named_->login : tdslite_->login();
}

QString ServerUnderTest::password() const
{
    return named_ ? named_->password : tdslite_->password();
}

std::string ServerUnderTest::databaseName(const std::string &wanted)
{
    if (!named_)
        return wanted;
    created_.push_back(wanted + uniqueSuffix());
    return created_.back();
}

SqlSession ServerUnderTest::session(const std::string &database)
{
    if (!named_)
        return SqlSession(tdslite_->backend(), database);
    return SqlSession(odbcConnectionString(
        db::ClientSettings {},
        ConnectionFields {named_->address, named_->login, named_->password,
                          QString::fromStdString(database.empty() ? "master" : database)}));
}

void ServerUnderTest::runScript(const std::string &script)
{
    SqlSession master = session("master");
    testing_categories::runScript(master, script);
}

} // namespace qkq::testing_categories
