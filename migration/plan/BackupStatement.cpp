#include "BackupStatement.h"

#include "db/SqlQuoting.h"
#include "db/WindowsFileName.h"

namespace qkq {

QString backupFileName(const QString &database, const QDateTime &time)
{
    return db::windowsFileName(database) + time.toString(QStringLiteral("_yyyyMMdd_HHmmss"))
        + QStringLiteral(".bak");
}

BackupStatement backupStatement(const QString &database, const QDateTime &time)
{
    const QString fileName = backupFileName(database, time);
    return {fileName,
            QStringLiteral("BACKUP DATABASE %1 TO DISK = %2 WITH COPY_ONLY, INIT, STATS = 10")
                .arg(db::bracketed(database), db::unicodeLiteral(fileName))};
}

} // namespace qkq
