#include "NullCheck.h"

#include "CopySource.h"
#include "SqlFragment.h"
#include "db/SqlQuoting.h"

namespace qkq {
namespace {

// A NOT NULL source column copied as it is, a constant or a row number: no row needs reading.
bool neverNull(const CopyRows &rows, const ColumnFeed &feed)
{
    if (const ColumnShape *from = rows.sourceColumn(feed))
        return !from->nullable;
    return readFragment(feedExpression(feed)).isConstant || numbersEveryRow(feed);
}

} // namespace

QList<RowRule> nullRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        if (column && !column->nullable && !neverNull(rows, feed))
            rules << RowRule {column->name, db::bracketed(column->name) + QStringLiteral(" is null"),
                              QStringLiteral("的值为 NULL，但该列不允许为空")};
    }
    return rules;
}

} // namespace qkq
