#include "ServerVersion.h"

#include "migration/link/DatabaseLink.h"

namespace qkq {

QString serverProperty(DatabaseLink &link, const QString &name)
{
    return link
        .queryRows(QStringLiteral("select cast(SERVERPROPERTY('%1') as nvarchar(4000))").arg(name))
        .value(0)
        .value(0);
}

int serverMajorVersion(DatabaseLink &link)
{
    return majorVersionOf(serverProperty(link, QStringLiteral("ProductVersion")));
}

int majorVersionOf(const QString &productVersion)
{
    bool isNumber = false;
    const int major = productVersion.section(u'.', 0, 0).toInt(&isNumber);
    return isNumber && major > 0 ? major : 0;
}

} // namespace qkq
