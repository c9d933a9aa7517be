#include "PageCopy.h"

#include <algorithm>
#include <chrono>

namespace tdslite::engine {

namespace {

// Pages per step: small enough that a progress message every percent is possible.
int chunkFor(int total)
{
    return std::max(1, total / 100);
}

long long pageSizeOf(sqlite3 *connection, const std::string &schema)
{
    std::string sql = "PRAGMA " + quoteIdentifier(schema) + ".page_size";
    sqlite3_stmt *statement = nullptr;
    long long size = 0;
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

} // namespace

PageCopyResult copyPages(sqlite3 *source, const std::string &sourceSchema, sqlite3 *destination,
                         const std::string &destinationSchema,
                         const std::function<void(int percent)> &progress)
{
    auto started = std::chrono::steady_clock::now();
    sqlite3_backup *backup
        = sqlite3_backup_init(destination, destinationSchema.c_str(), source, sourceSchema.c_str());
    if (!backup)
        throw SqliteError(sqlite3_extended_errcode(destination), sqlite3_errmsg(destination));

    int rc = sqlite3_backup_step(backup, 1);
    int total = sqlite3_backup_pagecount(backup);
    while (rc == SQLITE_OK) {
        int remaining = sqlite3_backup_remaining(backup);
        if (total > 0)
            progress(static_cast<int>((total - remaining) * 100LL / total));
        rc = sqlite3_backup_step(backup, chunkFor(total));
    }
    total = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw SqliteError(rc, sqlite3_errstr(rc));
    progress(100);

    PageCopyResult result;
    result.pages = total;
    result.pageSize = pageSizeOf(destination, destinationSchema);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace tdslite::engine
