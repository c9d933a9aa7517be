#include "ScriptedServer.h"

#include <QStringList>

namespace qkq::testing_support {

ScriptedServer::ScriptedServer(QString password) : password_(std::move(password))
{
    server_ = std::make_unique<tdslite::Server>(backend_,
                                                tdslite::ServerOptions {u"sa", toU16(password_)});
    port_ = server_->start();
}

ScriptedServer::~ScriptedServer()
{
    server_->stop();
}

QString ScriptedServer::odbcString(const QString &database) const
{
    return odbcString(database, password_);
}

QString ScriptedServer::odbcString(const QString &database, const QString &password) const
{
    return localOdbcString(port_, QStringLiteral("sa"), password, database);
}

QStringList ScriptedServer::batches() const
{
    QStringList out;
    for (const std::u16string &batch : backend_.batches())
        out << fromU16(batch);
    return out;
}

} // namespace qkq::testing_support
