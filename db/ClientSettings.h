#pragma once

#include <QString>

namespace qkq::db {

// How the tool reaches SQL Server through ODBC; read from the settings file at start-up.
struct ClientSettings {
#ifdef _WIN32
    QString driver = QStringLiteral("ODBC Driver 17 for SQL Server");
#else
    QString driver = QStringLiteral("FreeTDS");
#endif
    int loginTimeoutSeconds = 15;
};

} // namespace qkq::db
