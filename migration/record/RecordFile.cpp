#include "RecordFile.h"

#include "db/WindowsFileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace qkq {

namespace {

const auto recordFolderName = QStringLiteral("迁移记录");
constexpr qsizetype maxDatabaseInName = 60;

// The name with "-n" before its extension; n = 1 is the name itself.
QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot);
}

} // namespace

QStringList recordFolders(const RecordPlace &place)
{
    if (!place.folder.isEmpty())
        return {place.folder};
    QStringList folders {QDir(QCoreApplication::applicationDirPath()).filePath(recordFolderName)};
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty())
        folders << QDir(appData).filePath(recordFolderName);
    return folders;
}

QString recordFileName(const QString &targetDatabase, const QDateTime &started)
{
    // A database name may be 128 characters; three bytes each on disks that count bytes would
    // pass the usual limit of 255 for a name.
    return db::windowsFileName(QStringLiteral("迁移记录_%1_%2.txt")
                                   .arg(targetDatabase.left(maxDatabaseInName),
                                        started.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

std::unique_ptr<RecordFile> RecordFile::create(const QStringList &folders,
                                               const QString &targetDatabase,
                                               const QDateTime &started, QString *error)
{
    const QString name = recordFileName(targetDatabase, started);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
            continue;
        }
        for (int n = 1;; ++n) {
            std::unique_ptr<RecordFile> record(new RecordFile(dir.filePath(numbered(name, n))));
            // NewOnly fails on a file that exists, even one made a moment ago by another run.
            if (record->file_.open(QIODevice::WriteOnly | QIODevice::NewOnly
                                   | QIODevice::Unbuffered))
                return record;
            if (!record->file_.exists()) {
                *error = QStringLiteral("%1 (%2)").arg(record->file_.errorString(),
                                                       QDir::toNativeSeparators(record->path()));
                break;
            }
        }
    }
    return nullptr;
}

bool RecordFile::writeLine(const QString &line, QString *error)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        *error = file_.errorString();
        return false;
    }
    return true;
}

} // namespace qkq
