#pragma once

// The source table's primary key, read on the target connection from the source database's
// catalogue views: a copy whose target key the server fills (an identity the copy leaves out)
// may still carry the source's key into columns of its own, and rows can be matched on it.

#include <QString>
#include <QStringList>

namespace qkq {

class DatabaseLink;

// OBJECT_ID(N'[CS].dbo.[table]'): the three-part name finds the table in the source database
// itself, whichever database the link is in.
QString sourceObjectId(const QString &sourceDatabase, const QString &table);

// The key's columns in key order; empty for a table without a primary key. Throws what the link
// throws when the views cannot be read.
QStringList readSourcePrimaryKey(DatabaseLink &target, const QString &sourceDatabase,
                                 const QString &table);

} // namespace qkq
