#pragma once

// Room for a number of characters in a text column of the target, made before the copies (the
// statement is the plan's, WideningStatement). The column keeps its own type (varchar stays
// varchar, nvarchar nvarchar, char char, nchar nchar), its nullability and its collation, and
// only grows: a column already that wide, a (max) one and one of any other type are left as
// they are.

#include <QString>

#include <optional>

namespace qkq {

struct ColumnWidening
{
    QString table;
    QString column;
    int characters = 0; // the declared length the column gets at least
};

// The column's max_length after the widening, in bytes as sys.columns counts them; nothing where
// the widening leaves the column as it is. typeName as sys.types names it.
std::optional<int> widenedMaxLength(const ColumnWidening &widening, const QString &typeName,
                                    int maxLength);

} // namespace qkq
