#include "SessionEncryption.h"

#include "Error.h"

namespace qkq::db {

SessionEncryption sessionEncryption(Connection &connection)
{
    try {
        const QList<QStringList> rows = connection.queryRows(
            QStringLiteral("SELECT encrypt_option FROM sys.dm_exec_connections "
                           "WHERE session_id = @@SPID"));
        if (rows.size() != 1 || rows.first().size() != 1)
            return SessionEncryption::Unknown;
        const QString value = rows.first().first().trimmed();
        if (value.compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return SessionEncryption::Encrypted;
        if (value.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            return SessionEncryption::NotEncrypted;
        return SessionEncryption::Unknown;
    } catch (const Error &) {
        return SessionEncryption::Unknown;
    }
}

QString sessionEncryptionText(SessionEncryption encryption)
{
    switch (encryption) {
    case SessionEncryption::Encrypted:
        return QStringLiteral("已加密");
    case SessionEncryption::NotEncrypted:
        return QStringLiteral("未加密");
    case SessionEncryption::Unknown:
        break;
    }
    return QStringLiteral("无法得知是否加密");
}

} // namespace qkq::db
