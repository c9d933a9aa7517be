#include "ComparedValue.h"

#include "TypeKinds.h"
#include "db/SqlQuoting.h"
#include "migration/plan/CollationName.h"

namespace qkq {
namespace {

using typekinds::isOneOf;
using typekinds::isCodePageText;
using typekinds::isText;
using typekinds::isUnicode;

// The widest varbinary(n) there is; beyond it, varbinary(max).
constexpr int widestBinary = 8000;
// A number's or a datetime's bytes are at most this much longer than its storage (decimal's
// precision, scale, a zero byte and its sign).
constexpr int binaryFormOverhead = 4;

QString lengthSuffix(int length)
{
    return length < 0 ? QStringLiteral("(max)") : QStringLiteral("(%1)").arg(length);
}

bool isLargeObject(const QString &type)
{
    return isOneOf(type, {"text", "ntext", "image"});
}

// A column created under SET ANSI_PADDING OFF stores varchar and varbinary values, and those of a
// nullable char or binary, with trailing blanks or zeros trimmed; (max), Unicode and large object
// types keep them whatever the setting.
bool mayTrimTrailing(const TargetColumn &column)
{
    if (!column.ansiPaddingOff || column.maxLength < 0)
        return false;
    return isOneOf(column.typeName, {"varchar", "varbinary"})
        || (column.nullable && isOneOf(column.typeName, {"char", "binary"}));
}

// Both sides without what such a column may trim, so that a value compares as the server stores
// it: text without trailing blanks, bytes padded with zeros to the column's length. Doing so to the
// target's value too keeps the comparison right where the catalogue says a column trims and it does
// not: only a difference in trailing blanks or zeros then goes unseen.
QString withoutTrailing(const QString &value, const TargetColumn &column)
{
    if (isOneOf(column.typeName, {"char", "varchar"}))
        return QStringLiteral("RTRIM(%1)").arg(value);
    // Through varbinary: a conversion from binary(n) to binary(n) may be dropped as changing
    // nothing, and then would not pad a trimmed value.
    return QStringLiteral("CONVERT(binary(%1), CONVERT(varbinary(%1), %2))")
        .arg(column.maxLength)
        .arg(value);
}

QString collationOf(const TargetColumn &column)
{
    return column.collation.isEmpty() ? QStringLiteral("DATABASE_DEFAULT") : column.collation;
}

} // namespace

std::optional<QString> comparedType(const TargetColumn &column)
{
    const QString &type = column.typeName;
    if (type == QLatin1String("text"))
        return QStringLiteral("varchar(max)");
    if (type == QLatin1String("ntext"))
        return QStringLiteral("nvarchar(max)");
    if (type == QLatin1String("image"))
        return QStringLiteral("varbinary(max)");
    if (isOneOf(type, {"char", "varchar", "binary", "varbinary"}))
        return type + lengthSuffix(column.maxLength);
    if (isOneOf(type, {"nchar", "nvarchar"}))
        return type + lengthSuffix(column.maxLength < 0 ? -1 : column.maxLength / 2);
    if (isOneOf(type, {"decimal", "numeric"}))
        return QStringLiteral("%1(%2,%3)").arg(type).arg(column.precision).arg(column.scale);
    if (isOneOf(type, {"datetime2", "time", "datetimeoffset"}))
        return QStringLiteral("%1(%2)").arg(type).arg(column.scale);
    if (isOneOf(type,
                {"tinyint", "smallint", "int", "bigint", "bit", "money", "smallmoney", "float",
                 "real", "datetime", "smalldatetime", "date", "uniqueidentifier"}))
        return type;
    return std::nullopt;
}

bool hasUsableCollation(const TargetColumn &column)
{
    // No name is the database's default, which the comparison names as DATABASE_DEFAULT.
    return column.collation.isEmpty() || isUsableCollationName(column.collation);
}

ComparedValue comparedValue(const TargetColumn &column, const QString &sourceItem,
                            const QString &rowCondition)
{
    const QString type = *comparedType(column);
    const QString name = db::bracketed(column.name);
    ComparedValue value;
    // text, ntext and image compare through the (max) type they convert to.
    value.target
        = isLargeObject(column.typeName) ? QStringLiteral("CONVERT(%1, %2)").arg(type, name) : name;

    // A row outside the filter gives NULL before any conversion: the conversions below then
    // meet only values the copy itself converted.
    const QString item = rowCondition.isEmpty()
        ? QStringLiteral("(%1)").arg(sourceItem)
        : QStringLiteral("CASE WHEN %1 THEN %2 END").arg(rowCondition, sourceItem);
    if (isCodePageText(column.typeName)) {
        // Into the column's code page from the characters, as the insert converted: a CAST to
        // varchar would keep the source's collation and code page. A text column's max_length
        // is its pointer's 16 bytes, not its length.
        const int characters
            = column.maxLength < 0 || isLargeObject(column.typeName) ? -1 : column.maxLength;
        const QString wide
            = QStringLiteral("nvarchar") + lengthSuffix(characters > 4000 ? -1 : characters);
        value.source = QStringLiteral("CAST(CAST(%1 AS %2) COLLATE %3 AS %4)")
                           .arg(item, wide, collationOf(column), type);
    } else if (isText(column.typeName)) {
        value.source
            = QStringLiteral("CAST(%1 AS %2) COLLATE %3").arg(item, type, collationOf(column));
    } else {
        value.source = QStringLiteral("CAST(%1 AS %2)").arg(item, type);
    }
    if (mayTrimTrailing(column)) {
        value.target = withoutTrailing(value.target, column);
        value.source = withoutTrailing(value.source, column);
    }
    return value;
}

QString bytesOf(const QString &value, const TargetColumn &column)
{
    // Two values of one of these types are equal only when their bytes are: the value stands for
    // its bytes (NULL for 0, which its length tells apart), and a server compares and groups it
    // without converting it.
    if (isOneOf(column.typeName,
                {"tinyint", "smallint", "int", "bigint", "bit", "decimal", "numeric", "money",
                 "smallmoney", "datetime", "smalldatetime"}))
        return QStringLiteral("ISNULL(%1, 0)").arg(value);
    const int width = column.maxLength < 0 || isLargeObject(column.typeName)
        ? -1
        : column.maxLength + binaryFormOverhead;
    return QStringLiteral("ISNULL(CONVERT(varbinary%1, %2), 0x)")
        .arg(lengthSuffix(width > widestBinary ? -1 : width), value);
}

QString lengthOf(const QString &value)
{
    return QStringLiteral("ISNULL(DATALENGTH(%1), -1)").arg(value);
}

} // namespace qkq
