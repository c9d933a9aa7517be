#include "LossyTextCheck.h"

#include "db/SqlQuoting.h"

namespace qkq {
namespace {

// A source column of a non-Unicode text type keeps its characters in a code page already; the
// check compares what can hold characters outside it.
bool mayHoldUnicode(const CopyRows &rows, const ColumnFeed &feed)
{
    const ColumnShape *column = rows.sourceColumn(feed);
    return !column || isUnicodeText(column->typeName);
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
