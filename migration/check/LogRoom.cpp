#include "LogRoom.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>
#include <optional>

namespace qkq {
namespace {

// The most a log file may hold (2 TB in 8-KB pages): what max_size says for "unlimited" on a
// log, besides -1.
constexpr qint64 kUnlimitedLogPages = 268435456;
constexpr qint64 kPageBytes = 8192;

// A query of the rule that the server would not answer: the rule is not checked.
struct Unanswered
{
    QString view;
    QString serverText;
};

struct LogFile
{
    QString fileId;
    qint64 size = 0;
    qint64 used = 0;
    // The pages it may still grow by as far as its own settings go; nullopt without limit.
    std::optional<qint64> growthAllowed;
};

QList<QStringList> ask(DatabaseLink &link, const QString &view, const QString &query)
{
    try {
        return link.queryRows(query);
    } catch (const std::exception &error) {
        throw Unanswered {view, db::failureText(error)};
    }
}

// The pages all rows and indexes of the tables use, in the link's current database.
qint64 usedPages(DatabaseLink &link, const QStringList &tables)
{
    QStringList ids;
    for (const QString &table : tables)
        ids << QStringLiteral("OBJECT_ID(%1)")
                   .arg(db::unicodeLiteral(QStringLiteral("dbo.") + db::bracketed(table)));
    const QList<QStringList> rows
        = ask(link, QStringLiteral("sys.allocation_units"),
              QStringLiteral("SELECT ISNULL(SUM(CAST(a.used_pages AS bigint)), 0) "
                             "FROM sys.partitions p JOIN sys.allocation_units a "
                             "ON a.container_id = p.partition_id WHERE p.object_id IN (%1)")
                  .arg(ids.join(QStringLiteral(", "))));
    return rows.value(0).value(0).toLongLong();
}

// The pages in use in the data files of the link's current database, which hold every table's
// rows and indexes; empty where the server does not say.
std::optional<qint64> dataFilePages(DatabaseLink &link)
{
    try {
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

QList<LogFile> logFiles(DatabaseLink &target)
{
    const QList<QStringList> rows = ask(
        target, QStringLiteral("sys.database_files"),
        QStringLiteral("SELECT file_id, CAST(size AS bigint), CAST(max_size AS bigint), "
                       "CAST(growth AS bigint), CAST(FILEPROPERTY(name, 'SpaceUsed') AS bigint) "
                       "FROM sys.database_files WHERE type = 1"));
    QList<LogFile> files;
    for (const QStringList &row : rows) {
        LogFile file;
        file.fileId = row.value(0);
        file.size = row.value(1).toLongLong();
        const qint64 maxSize = row.value(2).toLongLong();
        const qint64 growth = row.value(3).toLongLong();
        if (row.value(4).isNull())
            throw Unanswered {QStringLiteral("FILEPROPERTY(…, 'SpaceUsed')"),
                              QStringLiteral("NULL")};
        file.used = row.value(4).toLongLong();
        if (growth == 0 || maxSize == 0)
            file.growthAllowed = 0;
        else if (maxSize > 0 && maxSize != kUnlimitedLogPages)
            file.growthAllowed = std::max<qint64>(0, maxSize - file.size);
        files << file;
    }
    if (files.isEmpty())
        throw Unanswered {QStringLiteral("sys.database_files"), QStringLiteral("没有日志文件的行")};
    return files;
}

// The free pages of the disk under each log file that may grow, the largest of them (the files
// usually share one disk); nullopt with the reason where the server cannot say.
std::optional<qint64> diskFreePages(DatabaseLink &target, const QList<LogFile> &files,
                                    const ServerStateRight &right, QString &why)
{
    if (right.answer == ServerStateRight::Answer::NotHeld) {
        why = QStringLiteral("当前登录名没有 VIEW SERVER STATE 权限");
        return std::nullopt;
    }
    if (right.answer == ServerStateRight::Answer::Unknown) {
        why = QStringLiteral("无法确认 VIEW SERVER STATE 权限：%1").arg(right.serverText);
        return std::nullopt;
    }
    qint64 largest = 0;
    for (const LogFile &file : files) {
        try {
            const QList<QStringList> rows = target.queryRows(
                QStringLiteral("SELECT available_bytes FROM sys.dm_os_volume_stats(DB_ID(), %1)")
                    .arg(file.fileId));
            if (rows.isEmpty() || rows.first().value(0).isNull()) {
                why = QStringLiteral("sys.dm_os_volume_stats 没有这个文件的行");
                return std::nullopt;
            }
            largest = std::max(largest, rows.first().value(0).toLongLong() / kPageBytes);
        } catch (const std::exception &error) {
            why = QStringLiteral("sys.dm_os_volume_stats，服务器回答：%1")
                      .arg(db::failureText(error));
            return std::nullopt;
        }
    }
    return largest;
}

QString recoveryModel(DatabaseLink &target)
{
    try {
        return target
            .queryRows(QStringLiteral(
                "SELECT recovery_model_desc FROM sys.databases WHERE database_id = DB_ID()"))
            .value(0)
            .value(0)
            .toUpper();
    } catch (const std::exception &) {
        return {};
    }
}

// "8 KB" below a megabyte, "12.5 MB" from there on.
QString sizeText(qint64 pages)
{
    const qint64 kilobytes = pages * (kPageBytes / 1024);
    if (kilobytes < 1024)
        return QStringLiteral("%1 KB").arg(kilobytes);
    return QStringLiteral("%1 MB").arg(QString::number(double(kilobytes) / 1024, 'f', 1));
}

QString advice(const QString &model)
{
    if (model == QLatin1String("SIMPLE"))
        return QStringLiteral("数据库是简单恢复模式（SIMPLE）：勾选“每表单独提交”（命令行 "
                              "--commit-each）后每张表提交一次，日志空间可以重复使用；也可以请"
                              "数据库管理员增大日志文件的最大大小或腾出日志所在磁盘的空间。");
    if (!model.isEmpty())
        return QStringLiteral("数据库是 %1 恢复模式：日志要等日志备份后才能重用，每表单独提交也"
                              "不能让日志变小；只能请数据库管理员增大日志文件的最大大小或腾出"
                              "日志所在磁盘的空间。")
            .arg(model);
    return QStringLiteral("服务器没有告知恢复模式；请数据库管理员增大日志文件的最大大小或腾出"
                          "日志所在磁盘的空间。");
}

struct CopiedTables
{
    QStringList targets;
    QStringList sources;
};

CopiedTables copiedTables(const RunPlan &plan)
{
    CopiedTables tables;
    for (const PlannedBatch &batch : plan.batches)
        if (batch.kind == PlannedKind::Copy && batch.spec) {
            if (!tables.targets.contains(batch.spec->targetTable))
                tables.targets << batch.spec->targetTable;
            if (!tables.sources.contains(batch.spec->sourceTable))
                tables.sources << batch.spec->sourceTable;
        }
    return tables;
}

// The log files' room: their free pages, and what their settings let them grow by (unlimited
// where one grows without a limit of its own).
struct SettingsRoom
{
    qint64 free = 0;
    qint64 growth = 0;
    bool unlimited = false;
};

SettingsRoom settingsRoom(const QList<LogFile> &files)
{
    SettingsRoom room;
    for (const LogFile &file : files) {
        room.free += std::max<qint64>(0, file.size - file.used);
        if (file.growthAllowed)
            room.growth += *file.growthAllowed;
        else
            room.unlimited = true;
    }
    return room;
}

// The finding for `needed` pages of log against the log files' room, the disk read only where a
// file could grow; empty where the log has room.
QString roomText(DatabaseLink &target, const RunPlan &plan, const ServerStateRight &right,
                 qint64 needed, const QList<LogFile> &files)
{
    const SettingsRoom room = settingsRoom(files);
    if (needed <= room.free)
        return {};
    QString why;
    const std::optional<qint64> disk = room.growth > 0 || room.unlimited
        ? diskFreePages(target, files, right, why)
        : std::optional<qint64>(0);
    if (!disk && room.unlimited)
        return QStringLiteral("无法确认目标数据库 %1 的日志能否容纳这次导入：估计需要约 %2 日志，"
                              "日志现有空余 %3，其余要靠日志增长，但服务器不能告知日志所在磁盘的"
                              "剩余空间（%4）。")
            .arg(plan.targetDatabase, sizeText(needed), sizeText(room.free), why);
    // Without the disk, the most the files' settings allow: enough to tell a run that cannot fit.
    const qint64 growth = !disk ? room.growth
        : room.unlimited        ? *disk
                                : std::min(room.growth, *disk);
    if (needed <= room.free + growth) {
        if (disk)
            return {};
        return QStringLiteral("无法确认目标数据库 %1 的日志能否容纳这次导入：估计需要约 %2 日志，"
                              "日志文件的设置最多允许 %3，但服务器不能告知日志所在磁盘的剩余空间"
                              "（%4）。")
            .arg(plan.targetDatabase, sizeText(needed), sizeText(room.free + growth), why);
    }
    return QStringLiteral("目标数据库 %1 的日志可能容纳不下这次导入（整个导入是一个事务）：估计需要"
                          "约 %2 日志，日志最多只有约 %3 可用（现有空余 %4，还能增长 %5）。")
               .arg(plan.targetDatabase, sizeText(needed), sizeText(room.free + growth),
                    sizeText(room.free), sizeText(growth))
        + advice(recoveryModel(target));
}

// Both databases' data files hold every page of the copied tables: where the log has room for that
// much, it has room for the run, and no table needs measuring. False where it may not, or the
// server does not say.
bool dataFilesFit(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                  const ServerStateRight &right)
{
    const std::optional<qint64> sourcePages = dataFilePages(source);
    const std::optional<qint64> targetPages = sourcePages ? dataFilePages(target) : std::nullopt;
    if (!targetPages)
        return false;
    try {
        return roomText(target, plan, right, kLogPagesPerDataPage * (*sourcePages + *targetPages),
                        logFiles(target))
            .isEmpty();
    } catch (const Unanswered &) {
        return false; // named by the rule itself, which asks again
    }
}

} // namespace

QList<Finding> logRoomFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                               const ServerStateRight &right)
{
    const CopiedTables tables = copiedTables(plan);
    if (tables.targets.isEmpty())
        return {};
    if (dataFilesFit(source, target, plan, right))
        return {};
    QString text;
    try {
        // The rows deleted from the targets and the rows inserted from the sources.
        const qint64 needed = kLogPagesPerDataPage
            * (usedPages(target, tables.targets) + usedPages(source, tables.sources));
        text = roomText(target, plan, right, needed, logFiles(target));
    } catch (const Unanswered &unanswered) {
        text = QStringLiteral("未检查目标数据库 %1 的日志能否容纳这次导入：服务器没有回答 %2 的查询"
                              "（服务器回答：%3）。")
                   .arg(plan.targetDatabase, unanswered.view, unanswered.serverText);
    }
    if (text.isEmpty())
        return {};
    return {{Severity::Warning, {}, plan.targetDatabase, {}, {}, text}};
}

} // namespace qkq
