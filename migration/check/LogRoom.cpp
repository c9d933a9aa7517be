#include "LogRoom.h"

#include "FileRoom.h"
#include "migration/link/DatabaseLink.h"

#include <QMap>


namespace qkq {
namespace {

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

// What the copies write to the log: each copy's deleted target rows and inserted source rows, a
// table measured once however many copies name it.
struct CopiesLog
{
    qint64 wholeRun = 0; // every table at once, as one transaction holds them
    qint64 largest = 0; // the copy that needs the most, alone
    QString largestTable;
};

CopiesLog copiesLog(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan)
{
    const QMap<QString, qint64> targetPages = usedPages(target, plan.copiedTargetTables());
    const QMap<QString, qint64> sourcePages = usedPages(source, plan.copiedSourceTables());
    CopiesLog log;
    for (const qint64 pages : targetPages.values() + sourcePages.values())
        log.wholeRun += kLogPagesPerDataPage * pages;
    for (const PlannedBatch &batch : plan.batches) {
        if (batch.kind != PlannedKind::Copy || !batch.spec)
            continue;
        const qint64 copy = kLogPagesPerDataPage
            * (targetPages.value(batch.spec->targetTable)
               + sourcePages.value(batch.spec->sourceTable));
        if (copy > log.largest) {
            log.largest = copy;
            log.largestTable = batch.spec->targetTable;
        }
    }
    return log;
}

const auto logFiles = QStringLiteral("日志文件");
const auto moreRoom
    = QStringLiteral("请数据库管理员增大日志文件的最大大小或腾出日志所在磁盘的空间。");

// Why the run needs the log it needs, by how it commits and the recovery model.
QString scopeText(const RunPlan &plan, const QString &model, const CopiesLog &log)
{
    if (plan.commitMode == CommitMode::WholeRun)
        return QStringLiteral("（整个导入是一个事务）");
    if (model == QLatin1String("SIMPLE"))
        return QStringLiteral("（每表单独提交，简单恢复模式下每张表提交后日志可以重复使用，要容纳的"
                              "是最大的一张表 %1）")
            .arg(log.largestTable);
    if (!model.isEmpty())
        return QStringLiteral("（每表单独提交，但 %1 恢复模式下日志要等日志备份后才能重用，要容纳"
                              "全部的表）")
            .arg(model);
    return QStringLiteral("（每表单独提交，但服务器没有告知恢复模式，按容纳全部的表估计）");
}

// What to do about a log too small, by how the run commits and the recovery model. Ticking
// 每表单独提交 is advised only where the run does not commit so already and the largest table
// alone is known to fit.
QString advice(const RunPlan &plan, const QString &model, const CopiesLog &log, FilesRoom &room)
{
    if (model.isEmpty())
        return QStringLiteral("服务器没有告知恢复模式；") + moreRoom;
    if (model != QLatin1String("SIMPLE")) {
        if (plan.commitMode == CommitMode::EachTable)
            return QStringLiteral("数据库是 %1 恢复模式：日志要等日志备份后才能重用；请数据库管理员"
                                  "在导入期间备份日志，或增大日志文件的最大大小、腾出日志所在磁盘"
                                  "的空间。")
                .arg(model);
        return QStringLiteral("数据库是 %1 恢复模式：日志要等日志备份后才能重用，每表单独提交也"
                              "不能让日志变小；只能")
                   .arg(model)
            + moreRoom;
    }
    if (plan.commitMode == CommitMode::EachTable)
        return QStringLiteral("“每表单独提交”已勾选，日志仍要容纳最大的一张表；") + moreRoom;
    if (room.judge(log.largest).fit == FilesRoom::Fit::Yes)
        return QStringLiteral("数据库是简单恢复模式（SIMPLE）：勾选“每表单独提交”（命令行 "
                              "--commit-each）后每张表提交一次，日志空间可以重复使用，最大的一张表 "
                              "%1 约需 %2 日志，现有日志容纳得下；但那样出错或取消时，此前导入的表"
                              "保持导入后的内容。也可以")
                   .arg(log.largestTable, sizeText(log.largest))
            + moreRoom;
    return QStringLiteral("数据库是简单恢复模式（SIMPLE），但即使勾选“每表单独提交”，最大的一张表 "
                          "%1 也需要约 %2 日志；")
               .arg(log.largestTable, sizeText(log.largest))
        + moreRoom;
}

// Both databases' data files hold every page of the copied tables: where the log has room for that
// much, it has room for the run, and no table needs measuring. False where it may not, or the
// server does not say.
bool dataFilesFit(DatabaseLink &source, DatabaseLink &target, const ServerStateRight &right)
{
    const std::optional<qint64> sourcePages = dataFilePages(source);
    const std::optional<qint64> targetPages = sourcePages ? dataFilePages(target) : std::nullopt;
    if (!targetPages)
        return false;
    try {
        FilesRoom room(target, databaseFiles(target, FileKind::Log), right, logFiles);
        return room.judge(kLogPagesPerDataPage * (*sourcePages + *targetPages)).fit
            == FilesRoom::Fit::Yes;
    } catch (const Unanswered &) {
        return false; // named by the rule itself, which asks again
    }
}

QString roomText(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                 const ServerStateRight &right)
{
    const CopiesLog log = copiesLog(source, target, plan);
    FilesRoom room(target, databaseFiles(target, FileKind::Log), right, logFiles);
    const QString model = recoveryModel(target);
    // Each table committing on its own under SIMPLE, the log is reused after every commit.
    const qint64 needed
        = plan.commitMode == CommitMode::EachTable && model == QLatin1String("SIMPLE")
        ? log.largest
        : log.wholeRun;
    const FilesRoom::Verdict verdict = room.judge(needed);
    switch (verdict.fit) {
    case FilesRoom::Fit::Yes:
        return {};
    case FilesRoom::Fit::Unknown:
        return QStringLiteral("无法确认目标数据库 %1 的日志能否容纳这次导入%2：估计需要约 %3 日志，"
                              "%4。")
            .arg(plan.targetDatabase, scopeText(plan, model, log), sizeText(needed), verdict.room);
    case FilesRoom::Fit::No:
        break;
    }
    return QStringLiteral("目标数据库 %1 的日志可能容纳不下这次导入%2：估计需要约 %3 日志，%4。")
               .arg(plan.targetDatabase, scopeText(plan, model, log), sizeText(needed),
                    verdict.room)
        + advice(plan, model, log, room);
}

} // namespace

QList<Finding> logRoomFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                               const ServerStateRight &right)
{
    if (!copiesRows(plan))
        return {};
    if (dataFilesFit(source, target, right))
        return {};
    return roomFindings(plan, QStringLiteral("的日志能否容纳这次导入"),
                        [&] { return roomText(source, target, plan, right); });
}

} // namespace qkq
