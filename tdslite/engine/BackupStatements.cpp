// BACKUP DATABASE, RESTORE DATABASE and ALTER DATABASE … SET SINGLE_USER / MULTI_USER.
//
// A backup is a SQLite copy of the database's file, taken with SQLite's online backup from the
// session's attached database, written beside the target and renamed over it only once complete.
// A restore copies a backup file back into the database through the session's own attachment
// with the same mechanism: SQLite takes the database's write lock for it, and every other
// session, which has the same file attached, sees the restored content on its next statement.
// A session holding a transaction on the database keeps that lock; the restore then fails with
// the server's 3101 instead of waiting for it. SINGLE_USER and MULTI_USER are therefore
// accepted without changing anything: the lock is what keeps a restore exclusive.
//
// Each backup is recorded in msdb.dbo.backupset and msdb.dbo.backupmediafamily, created on
// first use, so a client can find the file the server wrote the way it does on the server.

#include "EngineSession.h"

#include "PageCopy.h"
#include "SessionMessage.h"
#include "TextCodec.h"
#include "sql/Parser.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace tdslite::engine {

namespace {

constexpr int kMsdbId = 4;
// How long a restore waits for another session's lock on the database before giving up.
constexpr int kRestoreLockWaitMs = 2'000;

std::filesystem::path resolveDevice(const std::string &file, const std::filesystem::path &folder)
{
    if (file.find_first_of("/\\") == std::string::npos)
        return folder / file;
    return std::filesystem::path(file);
}

std::string nLiteral(const std::string &text)
{
    std::string quoted = "N'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

std::string cannotOpenDevice(const std::filesystem::path &device, int osError)
{
    const char *reason = osError == 2 ? "The system cannot find the file specified."
        : osError == 3                ? "The system cannot find the path specified."
                                      : "Access is denied.";
    return "Cannot open backup device '" + device.string() + "'. Operating system error "
        + std::to_string(osError) + "(" + reason + ").";
}

// "%d.%03d" as the server prints seconds and MB/sec.
std::string thousandths(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string completedText(const std::string &statement, const PageCopyResult &copy)
{
    double seconds = std::max(copy.seconds, 0.001);
    double megabytes = static_cast<double>(copy.pages * copy.pageSize) / (1024.0 * 1024.0);
    return statement + " successfully processed " + std::to_string(copy.pages) + " pages in "
        + thousandths(seconds) + " seconds (" + thousandths(megabytes / seconds) + " MB/sec).";
}

std::string historyBatch(const std::string &database, const std::filesystem::path &device,
                         const sql::BackupDatabase &statement, const std::string &started,
                         const std::string &finished, long long bytes)
{
    return "IF OBJECT_ID('msdb.dbo.backupmediafamily') IS NULL "
           "CREATE TABLE msdb.dbo.backupmediafamily (media_set_id int NOT NULL, "
           "family_sequence_number tinyint NOT NULL, physical_device_name nvarchar(260) NULL, "
           "device_type tinyint NULL);\n"
           "IF OBJECT_ID('msdb.dbo.backupset') IS NULL "
           "CREATE TABLE msdb.dbo.backupset (backup_set_id int IDENTITY(1,1) PRIMARY KEY, "
           "media_set_id int NOT NULL, name nvarchar(128) NULL, description nvarchar(255) NULL, "
           "database_name nvarchar(128) NULL, type char(1) NULL, is_copy_only bit NULL, "
           "backup_start_date datetime NULL, backup_finish_date datetime NULL, "
           "backup_size numeric(20,0) NULL);\n"
           "INSERT INTO msdb.dbo.backupmediafamily (media_set_id, family_sequence_number, "
           "physical_device_name, device_type) SELECT ISNULL(MAX(media_set_id), 0) + 1, 1, "
        + nLiteral(device.string())
        + ", 2 FROM msdb.dbo.backupmediafamily;\n"
          "INSERT INTO msdb.dbo.backupset (media_set_id, name, description, database_name, type, "
          "is_copy_only, backup_start_date, backup_finish_date, backup_size) "
          "SELECT MAX(media_set_id), "
        + (statement.name.empty() ? std::string("NULL") : nLiteral(statement.name)) + ", "
        + (statement.description.empty() ? std::string("NULL") : nLiteral(statement.description))
        + ", " + nLiteral(database) + ", 'D', " + (statement.copyOnly ? "1" : "0") + ", '" + started
        + "', '" + finished + "', " + std::to_string(bytes) + " FROM msdb.dbo.backupmediafamily;";
}

} // namespace

void EngineSession::informational(int number, const std::string &text)
{
    sink_->message(messageOf(number, text, statementLine_, 0, 1));
}

[[noreturn]] void EngineSession::terminateBackup(const std::string &statement, int number,
                                                 const std::string &text)
{
    sink_->message(messageOf(number, text, statementLine_));
    throw Failure(3013, statement + " is terminating abnormally.");
}

void EngineSession::execute(const sql::BackupDatabase &statement)
{
    const std::string kind = "BACKUP DATABASE";
    if (trancount_ > 0)
        terminateBackup(kind, 3021,
                        "Cannot perform a backup or restore operation within a transaction.");
    auto entry = databases_.find(statement.database);
    if (!entry)
        terminateBackup(kind, 911,
                        "Database '" + statement.database
                            + "' does not exist. Make sure that the name is entered correctly.");

    std::filesystem::path folder = databases_.backupDirectory();
    std::filesystem::path device = resolveDevice(statement.file, folder);
    if (device.parent_path() == folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    std::error_code error;
    std::filesystem::path parent = device.parent_path().empty() ? "." : device.parent_path();
    if (!std::filesystem::is_directory(parent, error))
        terminateBackup(kind, 3201, cannotOpenDevice(device, 3));
    if (std::filesystem::exists(device, error) && !statement.init)
        throw errors::notSupported("BACKUP DATABASE … NOINIT to an existing file (appending a "
                                   "backup set)");

    std::filesystem::path partial = device.string() + ".partial";
    {
        std::ofstream probe(partial, std::ios::binary | std::ios::trunc);
        if (!probe)
            terminateBackup(kind, 3201, cannotOpenDevice(device, 5));
    }
    std::string started = currentDateTime();
    PageCopyResult copy;
    try {
        Connection target(partial.string());
        int next = statement.stats.value_or(101);
        copy = copyPages(connection_->handle(), schemaFor(*entry), target.handle(), "main",
                         [&](int percent) {
                             if (percent < next)
                                 return;
                             informational(3211, std::to_string(percent) + " percent processed.");
                             next = (percent / *statement.stats + 1) * *statement.stats;
                         });
    } catch (const SqliteError &e) {
        std::filesystem::remove(partial, error);
        terminateBackup(kind, 50000, std::string("tdslite storage error: ") + e.what());
    }
    std::filesystem::rename(partial, device, error);
    if (error) {
        std::filesystem::remove(partial, error);
        terminateBackup(kind, 3201, cannotOpenDevice(device, 5));
    }
    informational(4035,
                  "Processed " + std::to_string(copy.pages) + " pages for database '" + entry->name
                      + "', file '" + entry->name + "' on file 1.");
    try {
        if (!databases_.find("msdb"))
            databases_.create("msdb", kMsdbId);
        runQuietly(historyBatch(entry->name, std::filesystem::absolute(device), statement, started,
                                currentDateTime(), copy.pages * copy.pageSize));
    } catch (const Failure &) {
        sink_->message(messageOf(3009,
                                 "Could not insert a backup or restore history/detail record in "
                                 "the msdb database. This may indicate a problem with the msdb "
                                 "database. The backup/restore operation was still successful.",
                                 statementLine_));
    }
    informational(3014, completedText(kind, copy));
    done(std::nullopt);
}

void EngineSession::execute(const sql::RestoreDatabase &statement)
{
    const std::string kind = "RESTORE DATABASE";
    if (trancount_ > 0)
        terminateBackup(kind, 3021,
                        "Cannot perform a backup or restore operation within a transaction.");
    std::filesystem::path device = resolveDevice(statement.file, databases_.backupDirectory());
    std::error_code error;
    if (!std::filesystem::is_regular_file(device, error)) {
        bool folderExists = std::filesystem::is_directory(
            device.parent_path().empty() ? "." : device.parent_path(), error);
        terminateBackup(kind, 3201, cannotOpenDevice(device, folderExists ? 2 : 3));
    }
    auto entry = databases_.find(statement.database);
    if (entry && !statement.replace)
        terminateBackup(kind, 3159,
                        "The tail of the log for the database \"" + entry->name
                            + "\" has not been backed up. Use BACKUP LOG WITH NORECOVERY to "
                              "backup the log if it contains work you do not want to lose. Use "
                              "the WITH REPLACE or WITH STOPAT clause of the RESTORE statement "
                              "to just overwrite the contents of the log.");
    if (entry && foldCase(entry->name) == "master")
        throw errors::notSupported("RESTORE DATABASE master");

    std::unique_ptr<Connection> backup;
    try {
        backup = std::make_unique<Connection>(device.string());
        catalogue::databaseId(*backup, "main");
    } catch (const SqliteError &) {
        terminateBackup(kind, 3241,
                        "The media family on device '" + device.string()
                            + "' is incorrectly formed. SQL Server cannot process this media "
                              "family.");
    }
    if (!entry)
        entry = databases_.create(statement.database);
    std::string schema = schemaFor(*entry);

    int next = statement.stats.value_or(101);
    PageCopyResult copy;
    sqlite3_busy_timeout(connection_->handle(), kRestoreLockWaitMs);
    try {
        copy = copyPages(backup->handle(), "main", connection_->handle(), schema, [&](int percent) {
            if (percent < next)
                return;
            informational(3211, std::to_string(percent) + " percent processed.");
            next = (percent / *statement.stats + 1) * *statement.stats;
        });
        // The copy carries the backed-up database's name and id; the database keeps its own.
        Statement rename(*connection_,
                         "UPDATE " + quoteIdentifier(schema)
                             + ".__tds_database SET name = ?, id = ?");
        rename.bind(1, entry->name).bind(2, static_cast<std::int64_t>(entry->id));
        rename.step();
    } catch (const SqliteError &e) {
        installLockWaits();
        int primary = e.code() & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            terminateBackup(kind, 3101,
                            "Exclusive access could not be obtained because the database is in "
                            "use.");
        throw Failure(50000, std::string("tdslite storage error: ") + e.what());
    }
    installLockWaits();
    informational(4035,
                  "Processed " + std::to_string(copy.pages) + " pages for database '" + entry->name
                      + "', file '" + entry->name + "' on file 1.");
    informational(3014, completedText(kind, copy));
    done(std::nullopt);
}

void EngineSession::execute(const sql::AlterDatabaseAccess &statement)
{
    if (!databases_.find(statement.database))
        throw errors::cannotAlterDatabase(statement.database);
    done(std::nullopt);
}

void EngineSession::runQuietly(const std::string &batch)
{
    struct QuietSink : ResultSink
    {
        bool failed = false;
        void message(const ServerMessage &m) override { failed = failed || m.severity > 10; }
        void beginResult(const std::vector<ColumnInfo> &) override { }
        void row(const std::vector<Value> &) override { }
        void statementDone(std::optional<std::uint64_t>, bool) override { }
        void databaseChanged(const std::u16string &, const std::u16string &) override { }
        void transactionChanged(TransactionEvent, std::uint64_t) override { }
        bool cancelRequested() override { return false; }
    } quiet;
    struct Restore
    {
        ResultSink *&sink;
        ResultSink *outer;
        int &line;
        int outerLine;
        int &execDepth; // the quiet sink sees every statement's end, even inside an EXEC
        int outerExecDepth;
        ~Restore()
        {
            sink = outer;
            line = outerLine;
            execDepth = outerExecDepth;
        }
    } restore {sink_, sink_, statementLine_, statementLine_, execDepth_, execDepth_};
    sink_ = &quiet;
    execDepth_ = 0;
    for (const sql::StatementPtr &statement : sql::parseBatch(batch))
        if (run(*statement) != Flow::Continue)
            break;
    if (quiet.failed)
        throw Failure(3009, "msdb history");
}

} // namespace tdslite::engine
