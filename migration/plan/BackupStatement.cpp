#include "BackupStatement.h"

namespace qkq {
namespace {

bool forbiddenInFileName(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

QString doubled(QString text, QChar quote)
{
    return text.replace(quote, QString(2, quote));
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

QString unicodeLiteral(const QString &text)
{
    return QStringLiteral("N'") + doubled(text, u'\'') + u'\'';
}

BackupStatement backupStatement(const QString &database, const QDateTime &time)
{
    const QString fileName = backupFileName(database, time);
    return {fileName,
            QStringLiteral("BACKUP DATABASE [%1] TO DISK = %2 WITH COPY_ONLY, INIT, STATS = 10")
                .arg(doubled(database, u']'), unicodeLiteral(fileName))};
}

} // namespace qkq
