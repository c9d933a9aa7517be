#pragma once

// File names the tool makes from a database's name, for Windows: the record beside the program
// and the backup the server writes.

#include <QString>

namespace qkq::db {

// The text with every character a Windows file name cannot hold (a control character or one of
// < > : " / \ | ? *) replaced by '_'.
QString windowsFileName(QString text);

} // namespace qkq::db
