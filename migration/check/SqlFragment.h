#pragma once

// What a select item or a filter of the catalogue reads: the source columns it names and the
// text constants it holds. Enough to check the source has those columns and to bound how wide a
// value the item can give, without parsing T-SQL in full.

#include <QString>
#include <QStringList>

namespace qkq {

struct SqlFragment
{
    QStringList columns; // names that are neither keywords nor functions, in order
    QStringList textConstants; // the text between the quotes, '' undoubled
    QStringList numberConstants;
    bool isColumn = false; // the whole fragment is one column name
    bool isConstant = false; // the whole fragment is one number or text constant
};

SqlFragment readFragment(const QString &sql);

} // namespace qkq
