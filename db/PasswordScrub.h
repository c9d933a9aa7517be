#pragma once

// Texts derived from a connection attempt never carry the password, even where a driver echoes
// the connection string it was given in a diagnostic record.

#include "Error.h"

#include <QString>

namespace qkq::db {

// The text with the PWD (or PASSWORD) value of the ODBC connection string masked wherever it
// occurs, in any form the string holds it (braced, with doubled closing braces or without), and
// with the value of every "PWD=" the text itself holds masked too.
QString withoutPassword(QString text, const QString &odbcConnectionString);

// The same error with every record's text so masked.
Error withoutPassword(const Error &error, const QString &odbcConnectionString);

} // namespace qkq::db
