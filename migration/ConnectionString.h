#pragma once

// The texts that describe a connection: the classic form the operator's support staff know,
// and the ODBC string the driver actually receives.

#include "db/ClientSettings.h"

#include <QString>

#include <optional>

namespace qkq {

// What the operator typed for one connection. Values are used exactly as typed.
struct ConnectionFields
{
    QString sqlAddress;
    QString userNo;
    QString password;
    QString database;
};

// "Provider=SQLOLEDB.1;…" with the values spliced in as typed. For display and support only:
// it is never handed to a driver, because a value can change its meaning.
QString classicConnectionString(const ConnectionFields &fields);

// The server address in SQL Server's forms: host, host,port or host\instance.
struct ServerAddress
{
    QString host;
    std::optional<quint16> port;
    QString instance;
};
ServerAddress parseServerAddress(const QString &text);

// One ODBC attribute value in braces, with every '}' doubled, so that no value can end the
// attribute early or add another.
QString braceQuoted(const QString &value);

// DRIVER=…;SERVER=…;PORT=…;UID=…;PWD=…;DATABASE=…; with every value brace-quoted, plus the
// protocol version and UTF-8 client charset when the driver is FreeTDS.
QString odbcConnectionString(const db::ClientSettings &settings, const ConnectionFields &fields);

} // namespace qkq
