#include "Engine.h"

#include "DatabaseRegistry.h"
#include "EngineSession.h"
#include "TextCodec.h"

namespace tdslite::engine {

Engine::Engine(std::filesystem::path dataDirectory, std::filesystem::path backupDirectory,
               ServerVersion version)
    : databases_(
        std::make_unique<DatabaseRegistry>(std::move(dataDirectory), std::move(backupDirectory))),
      version_(version)
{ }

Engine::~Engine() = default;

std::unique_ptr<Session> Engine::openSession(const std::u16string &database)
{
    SessionRow internal;
    internal.internal = true;
    return open(database, std::move(internal));
}

std::unique_ptr<Session> Engine::openSession(const std::u16string &database,
                                             const ClientNames &client)
{
    SessionRow identity;
    identity.login = toUtf8(client.login);
    identity.hostName = toUtf8(client.hostName);
    identity.programName = toUtf8(client.appName);
    return open(database, std::move(identity));
}

std::unique_ptr<Session> Engine::open(const std::u16string &database, SessionRow identity)
{
    std::string name = database.empty() ? std::string("master") : toUtf8(database);
    auto entry = databases_->find(name);
    if (!entry) {
        ServerMessage message;
        message.number = 4060;
        message.severity = 11;
        message.text = u"Cannot open database \"" + database
            + u"\" requested by the login. The login failed.";
        throw SqlError(message);
    }
    identity.database = entry->name;
    return std::make_unique<EngineSession>(*databases_, version_, sessions_, locks_, conditions_,
                                           std::move(identity));
}

} // namespace tdslite::engine
