#pragma once

// What the comparison asks of a column's type, a sys.types name as TargetShape reads it.

#include <QString>

#include <initializer_list>

namespace qkq::typekinds {

inline bool isOneOf(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

inline bool isText(const QString &type)
{
    return isOneOf(type, {"char", "varchar", "text", "nchar", "nvarchar", "ntext"});
}

inline bool isUnicode(const QString &type)
{
    return isOneOf(type, {"nchar", "nvarchar", "ntext"});
}

// Text stored in its collation's code page.
inline bool isCodePageText(const QString &type)
{
    return isText(type) && !isUnicode(type);
}

} // namespace qkq::typekinds
