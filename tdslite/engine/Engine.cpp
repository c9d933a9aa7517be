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
    return std::make_unique<EngineSession>(*databases_, version_, entry->name);
}

} // namespace tdslite::engine
