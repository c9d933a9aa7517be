#pragma once

// The SQLite engine behind tdslite: runs T-SQL batches against one SQLite file per database
// in a data directory. openSession may be called from several threads; each session is used
// by one thread at a time and owns its own SQLite connection.

#include "LockTable.h"
#include "ServerConditions.h"
#include "SessionRegistry.h"
#include "backend/Backend.h"

#include <filesystem>
#include <memory>

namespace tdslite::engine {

class DatabaseRegistry;

class Engine : public tdslite::Backend
{
public:
    // `backupDirectory` receives backups named without a folder; empty means `backup` inside
    // the data directory. `version` is the SQL Server version the engine presents.
    explicit Engine(std::filesystem::path dataDirectory, std::filesystem::path backupDirectory = {},
                    ServerVersion version = {});
    ~Engine() override;

    std::unique_ptr<Session> openSession(const std::u16string &database) override;
    std::unique_ptr<Session> openSession(const std::u16string &database,
                                         const ClientNames &client) override;
    ServerVersion serverVersion() const override { return version_; }
    // What the login may see and how far the log may grow, for every session from now on.
    ServerConditions &conditions() { return conditions_; }

private:
    std::unique_ptr<Session> open(const std::u16string &database, SessionRow identity);

    std::unique_ptr<DatabaseRegistry> databases_;
    const ServerVersion version_;
    SessionRegistry sessions_;
    LockTable locks_;
    ServerConditions conditions_;
};

} // namespace tdslite::engine
