#include "LengthCheck.h"

namespace qkq {

QList<RowRule> lengthRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        // text, ntext and (max) columns hold any value the copy can bring.
        if (!column || !isTextType(column->typeName) || column->maxLength < 0
            || column->typeName == u"text" || column->typeName == u"ntext")
            continue;
        const QString stored = isUnicodeText(column->typeName) ? QStringLiteral("nvarchar(max)")
                                                               : QStringLiteral("varchar(max)");
        QString value = bracketed(column->name);
        // A varchar value is stored in the code page of the column's collation.
        if (const QString collation = rows.collation(column->name);
            !collation.isEmpty() && !isUnicodeText(column->typeName))
            value = QStringLiteral("cast(%1 as nvarchar(max)) collate %2").arg(value, collation);
        rules << RowRule {column->name,
                          QStringLiteral("datalength(cast(%1 as %2)) > %3")
                              .arg(value, stored, QString::number(column->maxLength)),
                          QStringLiteral("的值超出列的宽度 %1（按服务器存储的字节数）")
                              .arg(declaredType(*column))};
    }
    return rules;
}

} // namespace qkq
