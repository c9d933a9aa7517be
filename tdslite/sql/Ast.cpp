#include "Ast.h"

namespace tdslite::sql {

std::string ObjectName::display() const
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += '.';
        text += parts[i];
    }
    return text;
}

std::string TypeName::display() const
{
    std::string text = name;
    if (length)
        text += *length < 0 ? "(max)" : "(" + std::to_string(*length) + ")";
    else if (precision)
        text += "(" + std::to_string(*precision) + "," + std::to_string(scale.value_or(0)) + ")";
    return text;
}

} // namespace tdslite::sql
