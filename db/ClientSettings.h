#pragma once

#include <QString>

namespace qkq::db {

// How the tool reaches SQL Server through ODBC; read from the settings file at start-up.
struct ClientSettings {
#ifdef _WIN32
    // Empty: the newest SQL Server driver installed (see Drivers.h), chosen at start-up.
    QString driver;
#else
    QString driver = QStringLiteral("FreeTDS");
#endif
    int loginTimeoutSeconds = 15;
    // Microsoft's "ODBC Driver 17/18 for SQL Server" check the server's certificate against the
    // PC's trusted authorities, and 18 encrypts by default: an on-premises server with the
    // self-signed certificate SQL Server makes for itself is then refused. With this on, the
    // connection stays encrypted where the driver encrypts, but the certificate is not checked.
    bool trustServerCertificate = true;
};

} // namespace qkq::db
