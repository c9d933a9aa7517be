#include "LossyTextCheck.h"

#include "CopySource.h"
#include "SqlFragment.h"
#include "db/SqlQuoting.h"

#include <algorithm>

namespace qkq {
namespace {

// Whether one result of a feed can hold characters outside every code page. A source column of
// another type than nvarchar, nchar or ntext keeps its characters in a code page already, or
// writes digits; a constant of ASCII characters and NULL hold none. Any other expression may.
bool itemMayHoldUnicode(const CopyRows &rows, const QString &item)
{
    const SqlFragment fragment = readFragment(item);
    if (fragment.isColumn) {
        const ColumnShape *column = rows.source.column(fragment.columns.first());
        return !column || isUnicodeText(column->typeName);
    }
    if (fragment.isConstant)
        return !isAscii(fragment.constantText());
    return item.compare(QStringLiteral("null"), Qt::CaseInsensitive) != 0;
}

// The check compares what can hold characters outside a code page: a source column, a constant,
// or a CASE giving one of them, each as above.
bool mayHoldUnicode(const CopyRows &rows, const ColumnFeed &feed)
{
    const QStringList items = resultItems(feedExpression(feed));
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const QString &item) { return itemMayHoldUnicode(rows, item); });
}

} // namespace

QList<RowRule> lossyTextRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        // Without the column's collation the code page is unknown (DataCheck names the rule
        // as not checked).
        if (!column || !isTextType(column->typeName) || isUnicodeText(column->typeName)
            || !mayHoldUnicode(rows, feed) || rows.collationUnusable(column->name))
            continue;
        const QString unicode
            = QStringLiteral("cast(%1 as nvarchar(max))").arg(db::bracketed(column->name));
        const QString collation = rows.collation(column->name);
        const QString stored = collation.isEmpty()
            ? QStringLiteral("cast(%1 as varchar(max))").arg(unicode)
            : QStringLiteral("cast(%1 collate %2 as varchar(max))").arg(unicode, collation);
        rules << RowRule {
            column->name,
            QStringLiteral("%1 collate Latin1_General_BIN2 <> %2 collate Latin1_General_BIN2")
                .arg(stored, unicode),
            QStringLiteral("的文字含有列 %1%2 的代码页中没有的字符，导入后会变成 '?'")
                .arg(declaredType(*column),
                     collation.isEmpty() ? QString() : QStringLiteral("（%1）").arg(collation))};
    }
    return rules;
}

} // namespace qkq
