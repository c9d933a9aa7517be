/*
 * Measures the room a target database's files have for the check's room rules. usedPages and
 * dataFilePages count the pages that tables and data files hold. databaseFiles turns
 * sys.database_files rows into each file's size, used pages and allowed growth, and FilesRoom sums
 * those rows to judge whether a needed number of pages fits. A query the server refuses becomes
 * Unanswered, through askFor or databaseFiles, and roomFindings turns that into a warning naming
 * the view. FilesRoom reads the disk under the files at most once per object, and only when free
 * pages are not enough and some file may still grow.
 */
#include "FileRoom.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>

namespace qkq {
namespace {

// The most a log file may hold (2 TB in 8-KB pages): what max_size says for "unlimited" on a
// log, besides -1.
constexpr qint64 kUnlimitedLogPages = 268435456;

} // namespace

QString sizeText(qint64 pages)
{
    // kPageBytes / 1024 is 8, so 100 pages give "800 KB", and 128 pages reach 1024 KB and give
    // "1.0 MB".
    const qint64 kilobytes = pages * (kPageBytes / 1024);
    if (kilobytes < 1024)
        return QStringLiteral("%1 KB").arg(kilobytes);
    return QStringLiteral("%1 MB").arg(QString::number(double(kilobytes) / 1024, 'f', 1));
}

// Any std::exception from the link becomes Unanswered carrying the server's text, so a room rule
// reports the view it could not read instead of failing the whole check.
QList<QStringList> askFor(DatabaseLink &link, const QString &view, const QString &query)
{
    try {
        return link.queryRows(query);
    } catch (const std::exception &error) {
        throw Unanswered {view, db::failureText(error)};
    }
}

QMap<QString, qint64> usedPages(DatabaseLink &link, const QStringList &tables)
{
    QMap<QString, qint64> pages;
    // An empty list costs no query, since the UNION ALL below would otherwise leave an empty
    // derived table.
    if (tables.isEmpty())
        return pages;
    // Each table by its place in the list: the server's spelling of a name is never compared.
    QStringList ids;
    // One SELECT per table pairs its list position with OBJECT_ID of its dbo name. A missing table
    // gets a NULL id, which the LEFT JOINs and ISNULL turn into a row of 0 pages.
    for (qsizetype i = 0; i < tables.size(); ++i)
        ids << QStringLiteral("SELECT %1 AS n, OBJECT_ID(%2) AS id")
                   .arg(i)
                   .arg(db::unicodeLiteral(QStringLiteral("dbo.") + db::bracketed(tables[i])));
    const QList<QStringList> rows = askFor(
        link, QStringLiteral("sys.allocation_units"),
        QStringLiteral("SELECT t.n, ISNULL(SUM(CAST(a.used_pages AS bigint)), 0) FROM (%1) t "
                       "LEFT JOIN sys.partitions p ON p.object_id = t.id "
                       "LEFT JOIN sys.allocation_units a ON a.container_id = p.partition_id "
                       "GROUP BY t.n")
            .arg(ids.join(QStringLiteral(" UNION ALL "))));
    // Every requested table starts at 0, so a table the answer leaves out is still in the map.
    for (const QString &table : tables)
        pages[table] = 0;
    for (const QStringList &row : rows) {
        bool placed = false;
        // A row whose first value does not parse as a position inside the list is skipped, so
        // tables is never indexed out of range.
        const qsizetype at = row.value(0).toLongLong(&placed);
        if (placed && at >= 0 && at < tables.size())
            pages[tables[at]] = row.value(1).toLongLong();
    }
    return pages;
}

std::optional<qint64> dataFilePages(DatabaseLink &link)
{
    try {
        // type = 0 selects the data files. SUM over no rows, or over only NULL SpaceUsed values,
        // yields NULL, which becomes nullopt.
        const QList<QStringList> rows = link.queryRows(
            QStringLiteral("SELECT SUM(CAST(FILEPROPERTY(name, 'SpaceUsed') AS bigint)) "
                           "FROM sys.database_files WHERE type = 0"));
        const QString used = rows.value(0).value(0);
        if (used.isNull())
            return std::nullopt;
        return used.toLongLong();
    } catch (const std::exception &) {
        return std::nullopt; // the tables' own pages are read instead
    }
}

bool copiesRows(const RunPlan &plan)
{
    return !plan.copiedTargetTables().isEmpty();
}

// Only Unanswered is caught here; any other exception from roomText reaches the caller.
QList<Finding> roomFindings(const RunPlan &plan, const QString &what,
                            const std::function<QString()> &roomText)
{
    QString text;
    try {
        text = roomText();
    } catch (const Unanswered &unanswered) {
        text
            = QStringLiteral("未检查目标数据库 %1 %2：服务器没有回答 %3 的查询（服务器回答：%4）。")
                  .arg(plan.targetDatabase, what, unanswered.view, unanswered.serverText);
    }
    if (text.isEmpty())
        return {};
    // The braces follow Finding's field order: severity, category, database, table, column, text.
    // This leaves category, table and column empty for a finding about the whole target database.
    return {{Severity::Warning, {}, plan.targetDatabase, {}, {}, text}};
}

QList<DatabaseFile> databaseFiles(DatabaseLink &link, FileKind kind)
{
    const QList<QStringList> rows = askFor(
        link, QStringLiteral("sys.database_files"),
        QStringLiteral("SELECT file_id, CAST(size AS bigint), CAST(max_size AS bigint), "
                       "CAST(growth AS bigint), CAST(FILEPROPERTY(name, 'SpaceUsed') AS bigint) "
                       "FROM sys.database_files WHERE type = %1")
            .arg(kind == FileKind::Log ? 1 : 0));
    QList<DatabaseFile> files;
    for (const QStringList &row : rows) {
        DatabaseFile file;
        file.fileId = row.value(0);
        file.size = row.value(1).toLongLong();
        const qint64 maxSize = row.value(2).toLongLong();
        const qint64 growth = row.value(3).toLongLong();
        // A NULL used count throws instead of reading as 0, which would overstate the file's free
        // pages.
        if (row.value(4).isNull())
            throw Unanswered {QStringLiteral("FILEPROPERTY(…, 'SpaceUsed')"),
                              QStringLiteral("NULL")};
        file.used = row.value(4).toLongLong();
        // max_size -1 means no limit for any file. A log also reports kUnlimitedLogPages for no
        // limit.
        const bool unlimited
            = maxSize == -1 || (kind == FileKind::Log && maxSize == kUnlimitedLogPages);
        // A growth or max_size of 0 means the file cannot grow, so 0 pages are allowed. An
        // unlimited file keeps nullopt. Otherwise the allowance is the remaining pages up to
        // max_size: max 1000 with size 1200 gives 0, not -200.
        if (growth == 0 || maxSize == 0)
            file.growthAllowed = 0;
        else if (!unlimited)
            file.growthAllowed = std::max<qint64>(0, maxSize - file.size);
        files << file;
    }
    // A database answering with no file of this kind is treated as unanswered, because nothing
    // could be judged.
    if (files.isEmpty())
        throw Unanswered {QStringLiteral("sys.database_files"),
                          kind == FileKind::Log ? QStringLiteral("没有日志文件的行")
                                                : QStringLiteral("没有数据文件的行")};
    return files;
}

FilesRoom::FilesRoom(DatabaseLink &target, QList<DatabaseFile> files, const ServerStateRight &right,
                     QString name, std::optional<FilesCap> cap)
    : target_(target), files_(std::move(files)), right_(right), name_(std::move(name)),
      cap_(std::move(cap))
{
    // One file without a limit makes the whole room unlimited, while growth_ still sums the
    // allowances of the limited files.
    for (const DatabaseFile &file : files_) {
        free_ += std::max<qint64>(0, file.size - file.used);
        used_ += file.used;
        if (file.growthAllowed)
            growth_ += *file.growthAllowed;
        else
            unlimited_ = true;
    }
}

// The steps run in order: the cap, then the current free pages, then growth bounded by the disk.
FilesRoom::Verdict FilesRoom::judge(qint64 needed)
{
    // The cap counts pages already used. For example, a cap of 1310720 pages, 1300000 used and
    // 20000 needed gives No with about 10720 pages left, and capped set.
    if (cap_ && used_ + needed > cap_->pages)
        return {Fit::No,
                QStringLiteral("%1最多只有约 %2 可用（%3，已用 %4）")
                    .arg(name_, sizeText(std::max<qint64>(0, cap_->pages - used_)), cap_->reason,
                         sizeText(used_)),
                true};
    if (needed <= free_)
        return {};
    // With no file able to grow the disk is never asked for; an engaged 0 stands in, so growth
    // below is 0 and the verdict is No.
    const std::optional<qint64> disk = growth_ > 0 || unlimited_ ? diskFree() : 0;
    if (!disk && unlimited_)
        return {Fit::Unknown,
                QStringLiteral("%1现有空余 %2，其余要靠%1增长，但服务器不能告知%1所在磁盘的剩余"
                               "空间（%3）")
                    .arg(name_, sizeText(free_), diskWhy_)};
    // Without the disk, the most the files' settings allow: enough to tell a run that cannot fit.
    const qint64 growth = !disk ? growth_ : unlimited_ ? *disk : std::min(growth_, *disk);
    if (needed <= free_ + growth) {
        if (disk)
            return {};
        // The settings allow the pages, but the disk could not confirm them, so the answer is
        // Unknown rather than Yes.
        return {Fit::Unknown,
                QStringLiteral("%1的设置最多允许 %2，但服务器不能告知%1所在磁盘的剩余空间（%3）")
                    .arg(name_, sizeText(free_ + growth), diskWhy_)};
    }
    return {Fit::No,
            QStringLiteral("%1最多只有约 %2 可用（现有空余 %3，还能增长 %4）")
                .arg(name_, sizeText(free_ + growth), sizeText(free_), sizeText(growth))};
}

// The free pages of the disk under each file, the largest of them (the files usually share one
// disk); nullopt with the reason where the server cannot say.
std::optional<qint64> FilesRoom::diskFree()
{
    // Later calls return the first result, and diskWhy_ keeps the reason from that first try.
    if (diskRead_)
        return disk_;
    diskRead_ = true;
    // Without VIEW SERVER STATE the volume view is not queried at all.
    if (right_.answer == ServerStateRight::Answer::NotHeld) {
        diskWhy_ = QStringLiteral("当前登录名没有 VIEW SERVER STATE 权限");
        return disk_;
    }
    if (right_.answer == ServerStateRight::Answer::Unknown) {
        diskWhy_ = QStringLiteral("无法确认 VIEW SERVER STATE 权限：%1").arg(right_.serverText);
        return disk_;
    }
    // A single file the view cannot answer for gives up the disk for all the files. Bytes are
    // turned into whole pages, rounding down.
    qint64 largest = 0;
    for (const DatabaseFile &file : files_) {
        try {
            const QList<QStringList> rows = target_.queryRows(
                QStringLiteral("SELECT available_bytes FROM sys.dm_os_volume_stats(DB_ID(), %1)")
                    .arg(file.fileId.toLongLong()));
            if (rows.isEmpty() || rows.first().value(0).isNull()) {
                diskWhy_ = QStringLiteral("sys.dm_os_volume_stats 没有这个文件的行");
                return disk_;
            }
            largest = std::max(largest, rows.first().value(0).toLongLong() / kPageBytes);
        } catch (const std::exception &error) {
            diskWhy_ = QStringLiteral("sys.dm_os_volume_stats，服务器回答：%1")
                           .arg(db::failureText(error));
            return disk_;
        }
    }
    disk_ = largest;
    return disk_;
}

} // namespace qkq
