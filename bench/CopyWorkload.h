#pragma once

// One copy measured three ways on the same data: through tdslite's engine, as the tool sends it
// (BEGIN TRANSACTION, then each statement of the copy batch as a batch of its own, then COMMIT
// TRANSACTION); through the wire, by the tool's own ODBC layer and batch runner against an
// in-process tdslite server over the same engine; and by SQLite directly (DELETE and
// INSERT…SELECT in one transaction) on copies of the very files the engine seeded.

#include "DirectSqlite.h"
#include "EngineClient.h"
#include "ScratchDirectory.h"

#include "db/Batch.h"
#include "db/Connection.h"
#include "migration/catalogue/Category.h"

#include <engine/Engine.h>
#include <server/Server.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct CopyCase
{
    std::string sourceDatabase; // UTF-8
    std::string targetDatabase;
    // Run on master, in order, before anything is timed: create and fill both databases.
    std::vector<std::u16string> setupBatches;
    qkq::CopySpec spec;
    // The copy's filter in SQLite's own dialect; its select items must read the same in both.
    std::string directFilter;
};

class CopyWorkload
{
public:
    explicit CopyWorkload(CopyCase copyCase);
    ~CopyWorkload();

    // Seeds the source, makes the baseline's copies of the files and fills both targets once;
    // later calls do nothing.
    void prepare();

    // Each returns the rows inserted; the target holds exactly them afterwards.
    std::uint64_t copyThroughEngine();
    // Starts the server and connects on first use, outside the caller's timing.
    void prepareWire();
    void copyThroughWire();
    std::int64_t copyDirectly();

    // The target table's rows, counted by each side's own query.
    std::int64_t engineTargetRows();
    std::int64_t directTargetRows();

private:
    CopyCase case_;
    ScratchDirectory scratch_;
    std::unique_ptr<tdslite::engine::Engine> engine_;
    std::unique_ptr<EngineClient> target_;
    std::unique_ptr<DirectSqlite> direct_;
    std::unique_ptr<tdslite::Server> server_;
    std::unique_ptr<qkq::db::Connection> wire_;
    qkq::db::Batch batch_;
    std::vector<std::u16string> engineStatements_;
    std::string directCopy_;
};

} // namespace bench
