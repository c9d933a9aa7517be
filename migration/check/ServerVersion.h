#pragma once

// The major version a server says it is, as SERVERPROPERTY('ProductVersion') gives it: 9 for SQL
// Server 2005, 10 for 2008. The check reads only the catalogue columns that version has.

#include <QString>

namespace qkq {

class DatabaseLink;

// SERVERPROPERTY(name) as text; empty where the server answers NULL; throws what it said where it
// refuses.
QString serverProperty(DatabaseLink &link, const QString &name);

// 0 when the answer is no version; throws what the server said.
int serverMajorVersion(DatabaseLink &link);

// The major version in "10.50.6000.34"; 0 for text of another form.
int majorVersionOf(const QString &productVersion);

} // namespace qkq
