#pragma once

// The one place a name or a value becomes T-SQL text. Every statement the tool builds quotes
// through these, so a name with ] or ' reads exactly that name and cannot change the statement.

#include <QString>
#include <QStringList>

namespace qkq::db {

// An identifier in brackets, every ] doubled: [a]]b].
QString bracketed(const QString &name);

// A Unicode string literal, every ' doubled: N'O''Brien'.
QString unicodeLiteral(const QString &text);

// Each text as a Unicode literal, joined for an IN list: N'a', N'b'.
QString unicodeLiterals(const QStringList &texts);

} // namespace qkq::db
