#include "BackupStatement.h"

#include "db/SqlQuoting.h"

namespace qkq {
namespace {

bool forbiddenInFileName(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

} // namespace

QString backupFileName(const QString &database, const QDateTime &time)
{
    QString name = database;
    for (QChar &c : name)
        if (forbiddenInFileName(c))
            c = u'_';
    return name + time.toString(QStringLiteral("_yyyyMMdd_HHmmss")) + QStringLiteral(".bak");
}

BackupStatement backupStatement(const QString &database, const QDateTime &time)
{
    const QString fileName = backupFileName(database, time);
    return {fileName,
            QStringLiteral("BACKUP DATABASE %1 TO DISK = %2 WITH COPY_ONLY, INIT, STATS = 10")
                .arg(db::bracketed(database), db::unicodeLiteral(fileName))};
}

} // namespace qkq
