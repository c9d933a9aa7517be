#include "NumberDateCheck.h"

#include "CopySource.h"
#include "SqlFragment.h"
#include "db/SqlQuoting.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace qkq {
namespace {

// How a number type holds values: its range, and how many decimals it keeps.
struct NumberType
{
    enum class Family { Integer, Decimal, Money, Approximate, Bit };
    Family family;
    QString declared; // decimal(10,2), int, ...
    int scale; // decimals kept; -1 for float and real, which keep any
    long double low;
    long double high;
};

std::optional<NumberType> numberType(const ColumnShape &column, std::optional<DecimalShape> shape)
{
    using Family = NumberType::Family;
    const QString &name = column.typeName;
    const auto integer = [&](long double low, long double high) {
        return NumberType {Family::Integer, name, 0, low, high};
    };
    if (name == u"bit")
        return NumberType {Family::Bit, name, 0, 0, 1};
    if (name == u"tinyint")
        return integer(0, 255);
    if (name == u"smallint")
        return integer(-32768, 32767);
    if (name == u"int")
        return integer(-2147483648.0L, 2147483647.0L);
    if (name == u"bigint")
        return integer(-9223372036854775808.0L, 9223372036854775807.0L);
    if (name == u"money")
        return NumberType {Family::Money, name, 4, -922337203685477.5808L, 922337203685477.5807L};
    if (name == u"smallmoney")
        return NumberType {Family::Money, name, 4, -214748.3648L, 214748.3647L};
    if (name == u"float" || name == u"real") {
        const long double infinite = std::numeric_limits<long double>::infinity();
        return NumberType {Family::Approximate, name, -1, -infinite, infinite};
    }
    if (isDecimalType(name) && shape) {
        const long double largest
            = std::pow(10.0L, shape->precision - shape->scale) - std::pow(10.0L, -shape->scale);
        return NumberType {Family::Decimal,
                           QStringLiteral("%1(%2,%3)").arg(name).arg(shape->precision).arg(
                               shape->scale),
                           shape->scale, -largest, largest};
    }
    return std::nullopt;
}

// A float constant the server reads back as exactly `value`.
QString floatLiteral(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17e", value);
    return QString::fromLatin1(text);
}

// The largest double not above `limit`, and the smallest not below: a value past the limit stays
// past it as a float, so the float comparison finds every value the conversion would refuse.
double doubleNotAbove(long double limit)
{
    double d = static_cast<double>(limit);
    return static_cast<long double>(d) > limit ? std::nextafter(d, -HUGE_VAL) : d;
}

double doubleNotBelow(long double limit)
{
    double d = static_cast<double>(limit);
    return static_cast<long double>(d) < limit ? std::nextafter(d, HUGE_VAL) : d;
}

// The error rule for values outside the target type's range and the warning rule for values it
// would change; either condition empty where the declared types rule it out. The change is
// tested only inside the range, in one CASE, so that the CAST it compares with cannot fail.
void addRangeAndChange(QList<RowRule> &rules, const QString &column, const QString &outOfRange,
                       const QString &rangeProblem, const QString &changed,
                       const QString &changeProblem)
{
    if (!outOfRange.isEmpty())
        rules << RowRule {column, outOfRange, rangeProblem};
    if (!changed.isEmpty())
        rules << RowRule {column,
                          outOfRange.isEmpty()
                              ? changed
                              : QStringLiteral("(case when %1 then 0 when %2 then 1 else 0 end) = 1")
                                    .arg(outOfRange, changed),
                          changeProblem, Severity::Warning};
}

// real keeps 24 bits of a number and reaches 3.40e38: a float past that fails (8115), and a float,
// an int past 2^24, a bigint, a decimal or money may lose digits.
void addRealRules(QList<RowRule> &rules, const QString &column, const NumberType &from)
{
    using Family = NumberType::Family;
    if (from.family == Family::Bit
        || (from.family == Family::Integer && from.high <= 16777216.0L))
        return;
    const QString value = db::bracketed(column);
    const QString largest = floatLiteral(std::numeric_limits<float>::max());
    const QString outOfRange = from.family == Family::Approximate
        ? QStringLiteral("(%1 > %2 or %1 < -%2)").arg(value, largest)
        : QString();
    addRangeAndChange(
        rules, column, outOfRange,
        QStringLiteral("的值超出列的类型 real 的范围（约 ±3.40E+38），导入时会出错"),
        QStringLiteral("cast(cast(%1 as real) as float) <> cast(%1 as float)").arg(value),
        QStringLiteral("的值多于 real 能保存的约 7 位有效数字，存入列的类型 real 时会被舍入"));
}

// bit holds 0 and 1: any other number is stored as 1.
void addBitRule(QList<RowRule> &rules, const QString &column)
{
    const QString value = db::bracketed(column);
    rules << RowRule {column, QStringLiteral("%1 <> 0 and %1 <> 1").arg(value),
                      QStringLiteral("的值不是 0 或 1，存入列的类型 bit 时会变为 1"),
                      Severity::Warning};
}

// The rules for one number column: `from` is the source column's type, `to` the target's.
void addNumberRules(QList<RowRule> &rules, const QString &column, const NumberType &from,
                    const NumberType &to)
{
    using Family = NumberType::Family;
    if (to.family == Family::Approximate) {
        if (to.declared == u"real" && from.declared != u"real")
            addRealRules(rules, column, from);
        return;
    }
    if (to.family == Family::Bit) {
        if (from.family != Family::Bit)
            addBitRule(rules, column);
        return;
    }
    // Into an integer type decimal and float values lose their fraction; money is rounded.
    const bool truncates = to.family == Family::Integer
        && (from.family == Family::Decimal || from.family == Family::Approximate);
    const long double past = truncates ? 1.0L : std::pow(10.0L, -to.scale) / 2;
    const long double firstTooHigh = to.high + past;
    const long double firstTooLow = to.low - past;

    const QString value = db::bracketed(column);
    const QString asFloat = QStringLiteral("cast(%1 as float)").arg(value);
    QStringList outside;
    if (from.high >= firstTooHigh)
        outside << asFloat + QStringLiteral(" >= ") + floatLiteral(doubleNotAbove(firstTooHigh));
    if (from.low <= firstTooLow)
        outside << asFloat + QStringLiteral(" <= ") + floatLiteral(doubleNotBelow(firstTooLow));
    const QString outOfRange
        = outside.isEmpty() ? QString() : u'(' + outside.join(QStringLiteral(" or ")) + u')';
    const bool keepsFewerDecimals = from.scale < 0 || from.scale > to.scale;
    // An exact number into fewer decimals is compared with itself rounded, not with a CAST to the
    // narrower decimal: some engines keep a decimal's digits through such a CAST inside an
    // expression, and the comparison would find nothing. The value is widened first, so that
    // rounding up past its own precision cannot overflow.
    const bool exactIntoExact = (from.family == Family::Decimal || from.family == Family::Money)
        && (to.family == Family::Decimal || to.family == Family::Money);
    const QString changed = !keepsFewerDecimals ? QString()
        : exactIntoExact
        ? QStringLiteral("round(cast(%1 as decimal(38,%2)), %3) <> %1")
              .arg(value, QString::number(from.scale), QString::number(to.scale))
        : QStringLiteral("cast(%1 as %2) <> %1").arg(value, to.declared);
    const QString problem = to.family != Family::Integer
        ? QStringLiteral("的值的小数多于 %1 位，存入列的类型 %2 时会被四舍五入")
              .arg(QString::number(to.scale), to.declared)
        : truncates ? QStringLiteral("的值带有小数，存入列的类型 %1 时小数部分会被舍去").arg(to.declared)
                    : QStringLiteral("的值带有小数，存入列的类型 %1 时会被四舍五入为整数")
                          .arg(to.declared);
    addRangeAndChange(rules, column, outOfRange,
                      QStringLiteral("的值超出列的类型 %1 的范围，导入时会出错").arg(to.declared),
                      changed, problem);
}

bool isDateType(const QString &typeName)
{
    return typeName == u"datetime" || typeName == u"datetime2" || typeName == u"date"
        || typeName == u"smalldatetime";
}

// The rules for one date column. Dates compare with text constants in the forms every language
// setting reads alike (yyyymmdd, and ISO 8601 with a T).
void addDateRules(QList<RowRule> &rules, const QString &column, const QString &from,
                  const QString &to)
{
    const QString value = db::bracketed(column);
    const bool hasTime = from == u"datetime" || from == u"datetime2";
    QString outOfRange;
    QString rangeProblem;
    QString changed;
    QString changeProblem;
    if (to == u"smalldatetime") {
        // The last datetime a smalldatetime holds is 2079-06-06 23:59:29.998, rounded down.
        if (hasTime)
            outOfRange = QStringLiteral("(%1 < '19000101' or %1 >= '2079-06-06T23:59:29.999')")
                             .arg(value);
        else if (from == u"date")
            outOfRange = QStringLiteral("(%1 < '19000101' or %1 > '20790606')").arg(value);
        rangeProblem = QStringLiteral("的日期超出列的类型 smalldatetime 的范围（1900-01-01 至 "
                                      "2079-06-06 23:59:29.998），导入时会出错");
        if (hasTime) {
            changed = QStringLiteral("cast(%1 as smalldatetime) <> %1").arg(value);
            changeProblem = QStringLiteral(
                "的时间带有秒，存入列的类型 smalldatetime 时会被四舍五入到分钟");
        }
    } else if (to == u"date") {
        if (from != u"date") {
            changed = QStringLiteral("cast(%1 as date) <> %1").arg(value);
            changeProblem = QStringLiteral("的时间不是零点，存入列的类型 date 时时间部分会被舍去");
        }
    } else if (to == u"datetime" && from == u"date") {
        outOfRange = QStringLiteral("(%1 < '17530101')").arg(value);
        rangeProblem = QStringLiteral("的日期早于列的类型 datetime 的下限 1753-01-01，导入时会出错");
    } else if (to == u"datetime" && from == u"datetime2") {
        // datetime keeps 1/300 s: a time past its last value, 23:59:59.997, rounds into a day
        // it cannot hold (242). The constant is a datetime2(7), whatever the column's scale.
        outOfRange = QStringLiteral("(%1 < '17530101' or %1 > cast('9999-12-31T23:59:59.997' as "
                                    "datetime2(7)))")
                         .arg(value);
        rangeProblem = QStringLiteral("的日期超出列的类型 datetime 的范围（1753-01-01 至 "
                                      "9999-12-31 23:59:59.997），导入时会出错");
        changed = QStringLiteral("cast(%1 as datetime) <> %1").arg(value);
        changeProblem = QStringLiteral(
            "的时间精度高于 1/300 秒，存入列的类型 datetime 时会被舍入到 0、3 或 7 毫秒");
    }
    addRangeAndChange(rules, column, outOfRange, rangeProblem, changed, changeProblem);
}

// The target types that can hold a value other than the one a copy brings them.
bool changesValuesItStores(const QString &typeName)
{
    return typeName == u"bit" || typeName == u"tinyint" || typeName == u"smallint"
        || typeName == u"int" || typeName == u"bigint" || typeName == u"decimal"
        || typeName == u"numeric" || typeName == u"money" || typeName == u"smallmoney"
        || typeName == u"real" || typeName == u"smalldatetime" || typeName == u"date"
        || typeName == u"datetime";
}


} // namespace

RowRules numberDateRules(const CopyRows &rows, const DecimalShapes &source,
                                const DecimalShapes &target)
{
    RowRules found;
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *to = rows.target.column(feed.target);
        if (!to || !changesValuesItStores(to->typeName))
            continue;
        const ColumnShape *from = rows.sourceColumn(feed);
        if (!from) {
            // A constant is the catalogue's own and a row number counts rows: neither is changed.
            if (readFragment(feedExpression(feed)).isConstant || numbersEveryRow(feed))
                continue;
            found.notChecked << dataWarning(
                rows, to->name,
                QStringLiteral("由表达式 %1 导入，检查无法得知它的类型，未检查它的值存入列的类型 "
                               "%2 时是否会被舍入或超出范围")
                    .arg(feed.select, to->typeName));
            continue;
        }
        // Each rule names the source column's type beside the target's.
        const auto namingTheSourceType = [&](qsizetype first, const QString &sourceType) {
            for (qsizetype i = first; i < found.rules.size(); ++i)
                found.rules[i].problem += QStringLiteral("；源列 %1 的类型为 %2")
                                              .arg(from->name, sourceType);
        };
        const qsizetype first = found.rules.size();
        if (isDateType(from->typeName) && isDateType(to->typeName)) {
            addDateRules(found.rules, to->name, from->typeName, to->typeName);
            namingTheSourceType(first, from->typeName);
            continue;
        }
        const std::optional<DecimalShape> fromShape = source.of(rows.source.name, from->name);
        const std::optional<DecimalShape> toShape = target.of(rows.target.name, to->name);
        // A shape the server's answer left out is named; one it was never given is the caller's.
        const bool fromUnread = isDecimalType(from->typeName) && !fromShape && source.answered();
        const bool toUnread = isDecimalType(to->typeName) && !toShape && target.answered();
        if (fromUnread || toUnread) {
            found.notChecked << dataWarning(
                rows, to->name,
                QStringLiteral("%1未返回%2的精度和小数位数，未检查它的值存入列的类型 %3 时是否会被"
                               "舍入或超出范围")
                    .arg(fromUnread ? QStringLiteral("源数据库 ") + rows.sourceDatabase
                                    : QStringLiteral("目标数据库 ") + rows.targetDatabase,
                         fromUnread ? QStringLiteral("表 %1 的列 %2").arg(rows.source.name,
                                                                          from->name)
                                    : QStringLiteral("该列"),
                         to->typeName));
            continue;
        }
        const std::optional<NumberType> fromType = numberType(*from, fromShape);
        const std::optional<NumberType> toType = numberType(*to, toShape);
        if (fromType && toType) {
            addNumberRules(found.rules, to->name, *fromType, *toType);
            namingTheSourceType(first, fromType->declared);
        }
    }
    return found;
}

} // namespace qkq
