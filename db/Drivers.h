#pragma once

// Which ODBC driver reaches SQL Server when the settings file names none.

#include <QString>
#include <QStringList>

namespace qkq::db {

// The drivers the ODBC driver manager lists, by name. Empty when it lists none or cannot be
// asked.
QStringList installedOdbcDrivers();

} // namespace qkq::db
