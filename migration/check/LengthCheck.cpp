#include "LengthCheck.h"

#include "db/SqlQuoting.h"

#include <optional>

namespace qkq {
namespace {

// The most bytes a value of the source column can take in the target column, from the declared
// types alone; empty where they cannot tell. A character takes two bytes in UTF-16 and at most two
// in a code page other than UTF-8, and at least one byte of a varchar: so an nvarchar's bytes
// bound it in either, and a varchar's bound it in its own collation, twice them in another.
std::optional<int> storedBound(const CopyRows &rows, const ColumnShape &from, const ColumnShape &to)
{
    if (!isTextType(from.typeName) || from.maxLength <= 0 || from.typeName == u"text"
        || from.typeName == u"ntext")
        return std::nullopt;
    if (isUnicodeText(to.typeName))
        return isUnicodeText(from.typeName) ? from.maxLength : 2 * from.maxLength;
    const QString collation = rows.collation(to.name);
    if (collation.isEmpty() || collation.contains(QStringLiteral("UTF8"), Qt::CaseInsensitive))
        return std::nullopt;
    const bool withinItsBytes = isUnicodeText(from.typeName)
        || rows.sourceKeys.collation(rows.source.name, from.name)
                .compare(collation, Qt::CaseInsensitive)
            == 0;
    return withinItsBytes ? from.maxLength : 2 * from.maxLength;
}

} // namespace

QList<RowRule> lengthRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        // text, ntext and (max) columns hold any value the copy can bring.
        if (!column || !isTextType(column->typeName) || column->maxLength < 0
            || column->typeName == u"text" || column->typeName == u"ntext")
            continue;
        // A source column whose every value fits needs no reading.
        if (const ColumnShape *from = rows.sourceColumn(feed)) {
            const std::optional<int> bound = storedBound(rows, *from, *column);
            if (bound && *bound <= column->maxLength)
                continue;
        }
        const QString stored = isUnicodeText(column->typeName) ? QStringLiteral("nvarchar(max)")
                                                               : QStringLiteral("varchar(max)");
        QString value = db::bracketed(column->name);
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
