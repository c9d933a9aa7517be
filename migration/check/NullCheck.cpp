#include "NullCheck.h"

namespace qkq {

QList<RowRule> nullRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        if (column && !column->nullable)
            rules << RowRule {column->name, bracketed(column->name) + QStringLiteral(" is null"),
                              QStringLiteral("的值为 NULL，但该列不允许为空")};
    }
    return rules;
}

} // namespace qkq
