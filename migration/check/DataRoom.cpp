#include "DataRoom.h"

#include "FileRoom.h"
#include "ServerVersion.h"
#include "db/Error.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

const auto dataFiles = QStringLiteral("数据文件");

// SERVERPROPERTY('EngineEdition') of an Express edition.
constexpr int kExpressEngineEdition = 4;
constexpr qint64 kGigabytePages = 1024 * 1024 * 1024 / kPageBytes;

// The property as text; empty with what the server said in `why` where it answers NULL or
// refuses it.
QString serverProperty(DatabaseLink &target, const char *name, QString &why)
{
    try {
        const QString value = qkq::serverProperty(target, QLatin1String(name));
        if (value.isEmpty())
            why = QStringLiteral("NULL");
        return value;
    } catch (const std::exception &error) {
        why = db::failureText(error);
        return {};
    }
}

// The edition's cap on the database's data, as far as the server tells it.
struct EditionCap
{
    std::optional<FilesCap> cap; // none but on Express
    QString unread; // what the server said where it told neither property; empty where it did
};

EditionCap editionCap(DatabaseLink &target)
{
    bool express = false;
    QString why;
    const QString engineEdition = serverProperty(target, "EngineEdition", why);
    if (!engineEdition.isEmpty()) {
        express = engineEdition.toInt() == kExpressEngineEdition;
    } else {
        const QString edition = serverProperty(target, "Edition", why);
        if (edition.isEmpty())
            return {std::nullopt, why};
        express = edition.contains(QLatin1String("Express"), Qt::CaseInsensitive);
    }
    if (!express)
        return {};
    // "10.50.6000.34": 10 GB from 10.50 (2008 R2) on.
    const QStringList version = serverProperty(target, "ProductVersion", why).split(u'.');
    const int major = version.value(0).toInt();
    const int minor = version.value(1).toInt();
    if (major > 10 || (major == 10 && minor >= 50))
        return {
            FilesCap {10 * kGigabytePages, QStringLiteral("Express 版每个数据库的数据最多 10 GB")},
            {}};
    if (major > 0)
        return {FilesCap {4 * kGigabytePages,
                          QStringLiteral("SQL Server 2008 R2 之前的 Express 版每个数据库的"
                                         "数据最多 4 GB")},
                {}};
    return {FilesCap {4 * kGigabytePages,
                      QStringLiteral("Express 版；服务器没有告知版本号，按 2008 R2 之前每个"
                                     "数据库最多 4 GB 估计")},
            {}};
}

// The pages of the copied source tables, each counted once.
qint64 incomingPages(DatabaseLink &source, const RunPlan &plan)
{
    qint64 pages = 0;
    for (const qint64 tablePages : usedPages(source, plan.copiedSourceTables()))
        pages += tablePages;
    return pages;
}

const auto keptUntilCommit = QStringLiteral("删除的行在提交前（每表单独提交时在服务器清理之前）"
                                            "仍占着数据文件");

QString roomText(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                 const ServerStateRight &right)
{
    const QList<DatabaseFile> files = databaseFiles(target, FileKind::Data);
    const EditionCap edition = editionCap(target);
    FilesRoom room(target, files, right, dataFiles, edition.cap);
    const std::optional<qint64> bound = dataFilePages(source);
    if (bound && room.judge(*bound).fit == FilesRoom::Fit::Yes && edition.unread.isEmpty())
        return {};
    const qint64 needed = incomingPages(source, plan);
    const FilesRoom::Verdict verdict = room.judge(needed);
    switch (verdict.fit) {
    case FilesRoom::Fit::Unknown:
        return QStringLiteral("无法确认目标数据库 %1 的数据文件能否容纳导入的行：%2，导入的行估计"
                              "还需要约 %3，%4。")
            .arg(plan.targetDatabase, keptUntilCommit, sizeText(needed), verdict.room);
    case FilesRoom::Fit::No:
        return QStringLiteral("目标数据库 %1 的数据文件可能容纳不下导入的行：%2，导入的行估计还"
                              "需要约 %3，%4。")
                   .arg(plan.targetDatabase, keptUntilCommit, sizeText(needed), verdict.room)
            + (verdict.capped
                   ? QStringLiteral("这是版本的上限，调大数据文件的设置也无济于事；请数据库管理员"
                                    "评估是否换用不受此限的版本。")
                   : QStringLiteral("请数据库管理员增大数据文件的最大大小或腾出数据文件所在磁盘"
                                    "的空间。"));
    case FilesRoom::Fit::Yes:
        break;
    }
    if (edition.unread.isEmpty())
        return {};
    // Express's smallest cap is the only one the unread edition could set.
    qint64 used = 0;
    for (const DatabaseFile &file : files)
        used += file.used;
    if (used + needed <= 4 * kGigabytePages)
        return {};
    return QStringLiteral("未检查目标数据库 %1 是否受 Express 版每个数据库的数据上限（4 GB 或 "
                          "10 GB）限制：服务器没有告知 SERVERPROPERTY('EngineEdition') 和 "
                          "SERVERPROPERTY('Edition')（服务器回答：%2）；导入后数据约 %3。")
        .arg(plan.targetDatabase, edition.unread, sizeText(used + needed));
}

} // namespace

QList<Finding> dataRoomFindings(DatabaseLink &source, DatabaseLink &target, const RunPlan &plan,
                                const ServerStateRight &right)
{
    if (!copiesRows(plan))
        return {};
    return roomFindings(plan, QStringLiteral("的数据文件能否容纳导入的行"),
                        [&] { return roomText(source, target, plan, right); });
}

} // namespace qkq
