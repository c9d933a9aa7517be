#include "Drivers.h"

#include "Error.h"
#include "OdbcHandle.h"

#include <array>

namespace qkq::db {

QStringList installedOdbcDrivers()
try {
    QStringList names;
    OdbcHandle environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    if (!succeeded(SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return names;

    std::array<SQLWCHAR, 512> name {};
    std::array<SQLWCHAR, 2048> attributes {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (succeeded(SQLDriversW(environment.get(), direction, name.data(),
                                 SQLSMALLINT(name.size()), &nameLength, attributes.data(),
                                 SQLSMALLINT(attributes.size()), &attributesLength))) {
        names.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(name.data())));
        direction = SQL_FETCH_NEXT;
    }
    return names;
} catch (const Error &) {
    return {};
}

} // namespace qkq::db
