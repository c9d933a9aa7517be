#pragma once

// Which ODBC driver reaches SQL Server when the settings file names none.

#include <QString>
#include <QStringList>

namespace qkq::db {

// The drivers the ODBC driver manager lists, by name. Empty when it lists none or cannot be
// asked.
QStringList installedOdbcDrivers();

// The newest SQL Server driver among `installed`: "ODBC Driver 18 for SQL Server", then 17, then
// the "SQL Server" driver that every Windows has (on other systems FreeTDS). When none of them is
// installed, the last resort's name, so that the connection error names the driver it missed.
QString preferredSqlServerDriver(const QStringList &installed);

} // namespace qkq::db
