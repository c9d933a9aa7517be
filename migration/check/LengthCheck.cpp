#include "LengthCheck.h"

#include "CopySource.h"
#include "SqlFragment.h"
#include "db/SqlQuoting.h"

#include <algorithm>
#include <optional>

namespace qkq {
namespace {

bool isUtf8(const QString &collation)
{
    return collation.contains(QStringLiteral("UTF8"), Qt::CaseInsensitive);
}

// The most bytes a value of the source column can take in the target column, from the declared
// types alone; empty where they cannot tell. A character takes two bytes in UTF-16 and at most two
// in a code page other than UTF-8, and at least one byte of a varchar: so an nvarchar's bytes
// bound it in either, and a varchar's bound it in its own collation, twice them in another. An
// integer's text is ASCII digits and a sign, one byte each in any code page.
std::optional<int> storedBound(const CopyRows &rows, const ColumnShape &from, const ColumnShape &to)
{
    if (const std::optional<int> digits = integerTextLength(from.typeName))
        return isUnicodeText(to.typeName) ? 2 * *digits : *digits;
    if (!isTextType(from.typeName) || from.maxLength <= 0 || from.typeName == u"text"
        || from.typeName == u"ntext")
        return std::nullopt;
    if (isUnicodeText(to.typeName))
        return isUnicodeText(from.typeName) ? from.maxLength : 2 * from.maxLength;
    const QString collation = rows.collation(to.name);
    if (collation.isEmpty() || isUtf8(collation))
        return std::nullopt;
    const bool withinItsBytes = isUnicodeText(from.typeName)
        || rows.sourceKeys.collation(rows.source.name, from.name)
                .compare(collation, Qt::CaseInsensitive)
            == 0;
    return withinItsBytes ? from.maxLength : 2 * from.maxLength;
}

// The bytes a constant's text takes in the target column: two per UTF-16 unit in a Unicode
// column, one per ASCII character in any code page, and at most two per character in a code page
// other than UTF-8; empty where the code page is unknown or UTF-8.
std::optional<int> constantBound(const CopyRows &rows, const QString &text, const ColumnShape &to)
{
    if (isUnicodeText(to.typeName))
        return 2 * int(text.size());
    if (isAscii(text))
        return int(text.size());
    const QString collation = rows.collation(to.name);
    if (collation.isEmpty() || isUtf8(collation))
        return std::nullopt;
    return 2 * int(text.size());
}

bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() && c.unicode() < 0x80;
    });
}

// A source column as it is, a constant or NULL.
std::optional<int> itemBound(const CopyRows &rows, const SqlFragment &item, const QString &text,
                             const ColumnShape &to)
{
    if (item.isColumn) {
        const ColumnShape *from = rows.source.column(item.columns.first());
        return from ? storedBound(rows, *from, to) : std::nullopt;
    }
    if (item.isConstant) {
        // A decimal constant makes a CASE's other results decimals too, an integer column's
        // 2147483647 then 2147483647.0: only plain digits bound the text as written.
        if (!item.numberConstants.isEmpty() && !isDigits(item.constantText()))
            return std::nullopt;
        return constantBound(rows, item.constantText(), to);
    }
    if (text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
        return 0;
    return std::nullopt;
}

// The most bytes a value the feed gives can take in the target column: a source column as it is,
// a constant, or a CASE each of whose results is one of those (the row's value is one of its
// results, converted to the type they share: a text no longer than the longest, or where an
// integer result makes it an integer, an integer's text). Empty for any other expression.
std::optional<int> feedBound(const CopyRows &rows, const ColumnFeed &feed, const ColumnShape &to)
{
    int widest = 0;
    for (const QString &item : resultItems(feedExpression(feed))) {
        const std::optional<int> bound = itemBound(rows, readFragment(item), item, to);
        if (!bound)
            return std::nullopt;
        widest = std::max(widest, *bound);
    }
    return widest;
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
        // A feed whose every value fits needs no reading.
        if (const std::optional<int> bound = feedBound(rows, feed, *column);
            bound && *bound <= column->maxLength)
            continue;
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
