#pragma once

// Logins for servers that tests start: a fresh password per server so that none lives in the
// source, and the connection texts the tool itself would build for them.

#include "migration/link/ConnectionString.h"

#include <QString>

#include <cstdint>
#include <string>

namespace qkq::testing_support {

QString randomPassword();

std::u16string toU16(const QString &text);
QString fromU16(const std::u16string &text);

// The operator's fields for the local server on the given port ("127.0.0.1,port").
ConnectionFields localFields(std::uint16_t port, const QString &login, const QString &password,
                             const QString &database);

// The ODBC string the tool would send for those fields, with the default driver settings.
QString localOdbcString(std::uint16_t port, const QString &login, const QString &password,
                        const QString &database);

} // namespace qkq::testing_support
