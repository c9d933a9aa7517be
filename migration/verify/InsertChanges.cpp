/*
 * Finds the source columns whose values the copy's insert may have altered by converting them to
 * the target column's type, and counts on the server the rows where it did. mayChangeValue judges
 * from the two types alone. valuesChangedByInsert builds one sum per such column, which casts the
 * stored form back to the source type and compares it with the original. It runs all the sums in a
 * single select over the copy's source rows and keeps the columns with a nonzero count.
 */
#include "InsertChanges.h"

#include "ComparedValue.h"
#include "CopiedColumn.h"
#include "TypeKinds.h"
#include "db/SqlQuoting.h"
#include "migration/catalogue/Category.h"
#include "migration/link/DatabaseLink.h"

#include <QStringList>

#include <optional>

namespace qkq {
namespace {

using typekinds::isCodePageText;
using typekinds::isOneOf;
using typekinds::isUnicode;

// The exact numbers as decimal(precision, scale) would hold them; nullopt for another type.
struct DecimalShape
{
    int precision;
    int scale;
};
// Integer and money types are treated as decimals: for example, int becomes {10, 0}, and money
// becomes {19, 4}, leaving 15 integer digits.
std::optional<DecimalShape> asDecimal(const TargetColumn &column)
{
    const QString &t = column.typeName;
    if (t == QLatin1String("bit") || t == QLatin1String("tinyint"))
        return DecimalShape {3, 0};
    if (t == QLatin1String("smallint"))
        return DecimalShape {5, 0};
    if (t == QLatin1String("int"))
        return DecimalShape {10, 0};
    if (t == QLatin1String("bigint"))
        return DecimalShape {19, 0};
    if (t == QLatin1String("smallmoney"))
        return DecimalShape {10, 4};
    if (t == QLatin1String("money"))
        return DecimalShape {19, 4};
    if (isOneOf(t, {"decimal", "numeric"}))
        return DecimalShape {column.precision, column.scale};
    return std::nullopt;
}

bool isInteger(const QString &type)
{
    return isOneOf(type, {"tinyint", "smallint", "int", "bigint"});
}

// Whether every exact number of `from` is a value of `to`: as many decimals and integer digits,
// and for an integer type the range as well (a decimal's digits do not bound it by the type).
bool exactFits(const TargetColumn &from, const TargetColumn &to)
{
    if (to.typeName == QLatin1String("bit"))
        return from.typeName == QLatin1String("bit");
    const std::optional<DecimalShape> f = asDecimal(from);
    const std::optional<DecimalShape> t = asDecimal(to);
    if (!f || !t)
        return false;
    // For an integer target, only bit or an integer of no higher rank fits. For example, smallint
    // into int fits, while int into smallint, and any decimal into int, does not.
    if (isInteger(to.typeName)) {
        static const QStringList ranks {QStringLiteral("bit"), QStringLiteral("tinyint"),
                                        QStringLiteral("smallint"), QStringLiteral("int"),
                                        QStringLiteral("bigint")};
        return ranks.indexOf(from.typeName) >= 0
            && ranks.indexOf(from.typeName) <= ranks.indexOf(to.typeName);
    }
    if (isOneOf(to.typeName, {"money", "smallmoney"}) && from.typeName == QLatin1String("bigint"))
        return false;
    // decimal(10,2) into decimal(12,4) fits (scale 2 ≤ 4, integer digits 8 ≤ 8); into
    // decimal(12,1) it may round, and int {10,0} into money {19,4} fits.
    return f->scale <= t->scale && f->precision - f->scale <= t->precision - t->scale;
}

bool numberFits(const TargetColumn &from, const TargetColumn &to)
{
    // float's 53-bit mantissa holds every int exactly but not every bigint; real's 24-bit mantissa
    // holds smallint but not int.
    if (to.typeName == QLatin1String("float"))
        return isOneOf(from.typeName, {"float", "real", "bit", "tinyint", "smallint", "int"});
    if (to.typeName == QLatin1String("real"))
        return isOneOf(from.typeName, {"real", "bit", "tinyint", "smallint"});
    return exactFits(from, to);
}

bool isNumber(const QString &type)
{
    return isOneOf(type,
                   {"bit", "tinyint", "smallint", "int", "bigint", "decimal", "numeric", "money",
                    "smallmoney", "float", "real"});
}

bool isDateOrTime(const QString &type)
{
    return isOneOf(type, {"date", "smalldatetime", "datetime", "datetime2", "time"});
}

bool dateFits(const TargetColumn &from, const TargetColumn &to)
{
    const QString &f = from.typeName;
    const QString &t = to.typeName;
    // For the same type, datetime2 and time keep their values only when the target's fractional
    // scale is at least the source's, so datetime2(7) into datetime2(3) counts as a change.
    if (f == t)
        return !isOneOf(t, {"datetime2", "time"}) || from.scale <= to.scale;
    if (t == QLatin1String("datetime"))
        return isOneOf(f, {"smalldatetime", "date"});
    if (t == QLatin1String("smalldatetime"))
        return f == QLatin1String("date");
    if (t == QLatin1String("datetime2"))
        return f == QLatin1String("date")
            || (isOneOf(f, {"smalldatetime", "datetime"}) && to.scale >= 3);
    // Any other pairing, such as datetime into date or time into datetime, counts as possibly
    // changing the value.
    return false;
}

// The two values alike by bytes and length, text without trailing blanks: padding is no change.
QString sameValue(const QString &back, const QString &original, const TargetColumn &from)
{
    // Text is compared after RTRIM on both sides, so 'ab ' stored for 'ab' by fixed-width padding
    // is not counted as a change.
    const bool text = isUnicode(from.typeName) || isCodePageText(from.typeName);
    const QString b = text ? QStringLiteral("RTRIM(%1)").arg(back) : back;
    const QString o = text ? QStringLiteral("RTRIM(%1)").arg(original) : original;
    return QStringLiteral("(%1 = %2 and %3 = %4)")
        .arg(bytesOf(b, from), bytesOf(o, from), lengthOf(b), lengthOf(o));
}

} // namespace

bool mayChangeValue(const TargetColumn &from, const TargetColumn &to)
{
    if (isNumber(from.typeName) && isNumber(to.typeName))
        return !numberFits(from, to);
    if (isDateOrTime(from.typeName) && isDateOrTime(to.typeName))
        return !dateFits(from, to);
    // Pairs from different families, such as a number into text, are not probed; the only
    // exception is Unicode text into code-page text.
    return isUnicode(from.typeName) && isCodePageText(to.typeName);
}

QList<ChangedColumn> valuesChangedByInsert(DatabaseLink &target, const CopySpec &spec,
                                           const QString &sourceDatabase, const TargetShape &shape,
                                           const QString &sourceFrom, const QString &rowCondition)
{
    QList<ChangedColumn> probed;
    QStringList counts;
    for (const TargetColumn &from : readSourceColumns(target, sourceDatabase, spec.sourceTable)) {
        const TargetColumn *to = shape.column(columnCopiedFrom(spec, from.name));
        const std::optional<QString> sourceType = comparedType(from);
        // A column is skipped when it has no target column, when either type or the target
        // collation cannot be compared, or when the types cannot change the value.
        if (!to || !sourceType || !comparedType(*to) || !hasUsableCollation(*to)
            || !mayChangeValue(from, *to))
            continue;
        const QString name = db::bracketed(from.name);
        // stored is the source value as converted into the target column; back converts it again
        // to the source type, so a rounded or replaced value no longer equals original.
        const QString stored = comparedValue(*to, name, rowCondition).source;
        const QString back = QStringLiteral("CAST(%1 AS %2)").arg(stored, *sourceType);
        const QString original = QStringLiteral("CAST(%1 AS %2)").arg(name, *sourceType);
        counts << QStringLiteral("sum(case when %1 then 0 else 1 end)")
                      .arg(sameValue(back, original, from));
        // The row count is filled in from the query below. A Unicode source only reaches this
        // point going into code-page text, so that flag marks character replacement.
        probed << ChangedColumn {to->name, 0, isUnicode(from.typeName)};
    }
    // With no candidate column, no query is sent.
    if (probed.isEmpty())
        return {};
    // The single select over the copy's filtered source gives one row of sums in probed order; a
    // missing row or empty sum reads as 0.
    const QStringList row = target
                                .queryRows(QStringLiteral("select %1 from %2")
                                               .arg(counts.join(QStringLiteral(", ")), sourceFrom))
                                .value(0);
    QList<ChangedColumn> changed;
    // Index i lines up with counts because both lists grew in the same loop.
    for (int i = 0; i < probed.size(); ++i) {
        probed[i].rows = row.value(i).toLongLong();
        if (probed[i].rows > 0)
            changed << probed[i];
    }
    return changed;
}

} // namespace qkq
