#include "TargetBackup.h"

#include "db/SqlQuoting.h"

#include "db/Error.h"
#include "migration/link/Connections.h"
#include "migration/operator/Operator.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcBackup, "qkq.migration.backup", QtInfoMsg)

// The server's message numbers: "n percent processed." and the closing "BACKUP DATABASE
// successfully processed N pages in S seconds (R MB/sec).", in the login's language.
constexpr int percentMessage = 3211;
constexpr int finishedMessage = 3014;

const auto activity = QStringLiteral("正在备份BS库...");

struct Written
{
    QString file;
    QString bytes; // empty when msdb could not be read
};

// The newest backup of the database in the server's history, when it is the one just sent: the
// file with its folder as the server wrote it, and its size. The name as sent when msdb cannot
// be read (no right to it, say).
Written writtenFile(DatabaseLink &target, const RunPlan &plan)
{
    const QString query
        = QStringLiteral("SELECT TOP 1 f.physical_device_name, s.backup_size "
                         "FROM msdb.dbo.backupset s JOIN msdb.dbo.backupmediafamily f "
                         "ON f.media_set_id = s.media_set_id WHERE s.database_name = %1 "
                         "ORDER BY s.backup_set_id DESC")
              .arg(db::unicodeLiteral(plan.targetDatabase));
    try {
        const QStringList row = target.queryRows(query).value(0);
        const QString file = row.value(0);
        if (file.endsWith(plan.backup->fileName, Qt::CaseInsensitive))
            return {file, row.value(1)};
    } catch (const std::exception &error) {
        qCInfo(lcBackup) << "the backup history could not be read:" << db::failureText(error);
    }
    return {plan.backup->fileName, {}};
}

QString failureLines(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::Error *>(&error))
        return dbError->recordLines().join(u'\n');
    return db::failureText(error);
}

} // namespace

std::optional<BackupStop> backUpTarget(Operator &op, Connections &connections, const RunPlan &plan)
{
    if (!plan.backup)
        return std::nullopt;
    DatabaseLink &target = connections.target();
    op.setActivity(activity);
    QString finished;
    try {
        target.runAlone(plan.backup->text, [&](const db::Diagnostic &message) {
            if (message.nativeError == percentMessage) {
                const auto number
                    = QRegularExpression(QStringLiteral("\\d+")).match(message.message);
                if (number.hasMatch())
                    op.setActivity(activity + u' ' + number.captured() + u'%');
            } else if (message.nativeError == finishedMessage) {
                finished = message.message;
            }
        });
    } catch (const std::exception &error) {
        op.setActivity({});
        if (connections.cancelRequested()) {
            qCInfo(lcBackup) << "the backup was cancelled";
            op.appendLog(QStringLiteral("BS库备份已取消"));
            op.showMessage(
                QStringLiteral("导入已取消：BS库的备份被取消，导入没有开始，两个数据库都没有改动。"
                               "服务器可能在它的默认备份文件夹里留下了不完整的备份文件 %1，"
                               "可以删除。")
                    .arg(plan.backup->fileName));
            return BackupStop::Cancelled;
        }
        const QString lines = failureLines(error);
        qCWarning(lcBackup).noquote() << "the backup failed:" << lines;
        op.appendLog(QStringLiteral("BS库备份失败：") + db::failureText(error));
        op.showMessage(QStringLiteral("备份BS库失败，导入没有开始，两个数据库都没有改动：\n")
                       + lines + QStringLiteral("\n可以取消勾选“导入前备份BS库”后重新开始导入。"));
        return BackupStop::Failed;
    }
    const Written written = writtenFile(target, plan);
    QStringList amounts;
    if (!written.bytes.isEmpty())
        amounts << QStringLiteral("%1 字节").arg(written.bytes);
    if (!finished.isEmpty())
        amounts << finished;
    op.appendLog(QStringLiteral("BS库已备份到服务器上的文件 %1").arg(written.file)
                 + (amounts.isEmpty()
                        ? QString()
                        : QStringLiteral("（%1）").arg(amounts.join(QStringLiteral("；")))));
    op.setActivity({});
    return std::nullopt;
}

} // namespace qkq
