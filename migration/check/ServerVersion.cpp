#include "ServerVersion.h"

#include "migration/link/DatabaseLink.h"

namespace qkq {

int serverMajorVersion(DatabaseLink &link)
{
    const QList<QStringList> rows = link.queryRows(
        QStringLiteral("select cast(SERVERPROPERTY('ProductVersion') as nvarchar(128))"));
    return rows.isEmpty() ? 0 : majorVersionOf(rows.first().value(0));
}

int majorVersionOf(const QString &productVersion)
{
    bool isNumber = false;
    const int major = productVersion.section(u'.', 0, 0).toInt(&isNumber);
    return isNumber && major > 0 ? major : 0;
}

} // namespace qkq
