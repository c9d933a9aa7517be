#include "BackupNotice.h"

#include "migration/check/ServerVersion.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

// The data and log files of the database the connection is in, in 8 KB pages.
const auto sizeQuery = QStringLiteral("SELECT SUM(CAST(size AS bigint)) FROM sys.database_files");
// SQL Server 2019 (15) is the first to tell its default backup folder.
constexpr int kFirstMajorTellingTheBackupFolder = 15;

QString sizeText(DatabaseLink &target)
{
    try {
        const qint64 pages = target.queryInteger(sizeQuery);
        return QStringLiteral("约 %1 MB").arg(QString::number(double(pages) * 8 / 1024, 'f', 1));
    } catch (const std::exception &) {
        return QStringLiteral("未知（服务器没有回答）");
    }
}

// "（D:\\Backup）" where the server tells its default backup folder; why not otherwise.
QString folderText(DatabaseLink &target)
{
    try {
        if (serverMajorVersion(target) < kFirstMajorTellingTheBackupFolder)
            return QStringLiteral("（SQL Server 2019 之前的版本不告知是哪个文件夹）");
        const QString folder
            = serverProperty(target, QStringLiteral("InstanceDefaultBackupPath"));
        if (folder.isEmpty())
            return QStringLiteral("（服务器没有告知是哪个文件夹）");
        return QStringLiteral("（%1）").arg(folder);
    } catch (const std::exception &) {
        return QStringLiteral("（服务器没有告知是哪个文件夹）");
    }
}

} // namespace

QString backupNotice(DatabaseLink &target, const RunRequest &request)
{
    if (!request.backupTarget || request.categories.isEmpty())
        return {};
    return QStringLiteral(
               "\n\n导入前先备份 %1（数据库文件当前大小%2）。备份文件由服务器写在"
               "它自己的默认备份文件夹%3里，在服务器的磁盘上，不在本机。那个文件夹所在"
               "磁盘的剩余空间没有检查（本工具读不到）：服务器的磁盘必须放得下这个备份。")
        .arg(request.bsDbName, sizeText(target), folderText(target));
}

} // namespace qkq
