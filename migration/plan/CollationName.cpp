#include "CollationName.h"

#include <QString>

#include <algorithm>

namespace qkq {

bool isUsableCollationName(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_';
    });
}

} // namespace qkq
