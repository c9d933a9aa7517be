#include "ColumnWidening.h"

namespace qkq {
namespace {

// Bytes per declared character of the text types a widening grows; 0 for any other type.
int bytesPerCharacter(const QString &typeName)
{
    if (typeName == u"varchar" || typeName == u"char")
        return 1;
    if (typeName == u"nvarchar" || typeName == u"nchar")
        return 2;
    return 0;
}

} // namespace

std::optional<int> widenedMaxLength(const ColumnWidening &widening, const QString &typeName,
                                    int maxLength)
{
    const int bytes = bytesPerCharacter(typeName.toLower()) * widening.characters;
    if (maxLength <= 0 || maxLength >= bytes) // (max) is -1
        return std::nullopt;
    return bytes;
}

} // namespace qkq
