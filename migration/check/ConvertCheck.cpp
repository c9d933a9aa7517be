/*
 * Finds the copied text columns whose values a target numeric or date column must convert, and
 * checks them before the run. tryConvertSupport asks the target server whether TRY_CONVERT can be
 * used. If it can, conversionRules turns each such column into row rules: an error for text that
 * will not convert, and a warning for decimal text that would be rounded. If it cannot,
 * declaredConversionWarnings gives one warning per such column, carrying the reason. Both go
 * through eachTextIntoConvertible, so they cover the same columns.
 */
#include "ConvertCheck.h"

#include "ServerVersion.h"
#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

// What TRY_CONVERT converts to for each numeric and date type but decimal and numeric, which
// take the column's own precision and scale.
QString conversionType(const QString &typeName)
{
    // Keys and values are the same; decimal, numeric and any unlisted type give an empty string,
    // which callers read as having no TRY_CONVERT target.
    static const QHash<QString, QString> types = {
        {QStringLiteral("bit"), QStringLiteral("bit")},
        {QStringLiteral("tinyint"), QStringLiteral("tinyint")},
        {QStringLiteral("smallint"), QStringLiteral("smallint")},
        {QStringLiteral("int"), QStringLiteral("int")},
        {QStringLiteral("bigint"), QStringLiteral("bigint")},
        {QStringLiteral("money"), QStringLiteral("money")},
        {QStringLiteral("smallmoney"), QStringLiteral("smallmoney")},
        {QStringLiteral("float"), QStringLiteral("float")},
        {QStringLiteral("real"), QStringLiteral("real")},
        {QStringLiteral("date"), QStringLiteral("date")},
        {QStringLiteral("datetime"), QStringLiteral("datetime")},
        {QStringLiteral("smalldatetime"), QStringLiteral("smalldatetime")},
        {QStringLiteral("datetime2"), QStringLiteral("datetime2")},
    };
    return types.value(typeName);
}


// The source text column feeding the target column as it is; null when the feed is another kind.
const ColumnShape *textSource(const CopyRows &rows, const ColumnFeed &feed)
{
    const ColumnShape *column = rows.sourceColumn(feed);
    // A feed that is not a plain source column, or whose source column is not text, gives null and
    // is skipped.
    return column && isTextType(column->typeName) ? column : nullptr;
}

template<class Each> void eachTextIntoConvertible(const CopyRows &rows, Each each)
{
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        const ColumnShape *from = textSource(rows, feed);
        // Decimal and numeric get in through isDecimalType, since the table has no entry for them.
        // The target column must also be in the catalogue.
        if (column && from
            && (isDecimalType(column->typeName) || !conversionType(column->typeName).isEmpty()))
            each(*column, *from);
    }
}

// The text fits decimal(p,s) but has more decimals than s: it converts to the widest decimal with
// the same integer digits, and differently.
RowRule roundedDecimalRule(const ColumnShape &column, const DecimalShape &shape)
{
    const QString value = db::bracketed(column.name);
    const QString declared
        = QStringLiteral("%1(%2,%3)").arg(column.typeName).arg(shape.precision).arg(shape.scale);
    // For decimal(10,2) the widest type is decimal(38,30), which keeps the same 8 integer digits.
    // Text "1.234" gives 1.23 against 1.234, so the rule fires. Text that fails either conversion
    // gives NULL, and the comparison is then not true.
    const QString widest = QStringLiteral("decimal(38,%1)").arg(38 - shape.precision + shape.scale);
    return {
        column.name,
        QStringLiteral("try_convert(%1, %3) <> try_convert(%2, %3)").arg(declared, widest, value),
        QStringLiteral("的文字的小数多于 %1 位，存入列的类型 %2 时会被四舍五入")
            .arg(QString::number(shape.scale), declared),
        Severity::Warning};
}

} // namespace

TryConvertSupport tryConvertSupport(DatabaseLink &conBS)
{
    try {
        // Both the server version and the database's compatibility level must allow it. A missing
        // level row reads as 0 and fails the test.
        const int major = serverMajorVersion(conBS);
        const QList<QStringList> rows = conBS.queryRows(QStringLiteral(
            "select compatibility_level from sys.databases where database_id = DB_ID()"));
        const QString level = rows.value(0).value(0);
        if (major >= 11 && level.toInt() >= 110)
            return {true, {}};
        return {false,
                QStringLiteral("服务器主版本为 %1，数据库兼容级别为 %2，TRY_CONVERT 需要 "
                               "SQL Server 2012 及兼容级别 110 以上")
                    .arg(major > 0 ? QString::number(major) : QStringLiteral("未知"),
                         level.isEmpty() ? QStringLiteral("未知") : level)};
    } catch (const std::exception &error) {
        // Any failure while reading either value counts as unsupported, and the server's text is
        // kept as the reason.
        return {
            false,
            QStringLiteral("无法读取服务器版本和数据库兼容级别：%1").arg(db::failureText(error))};
    }
}

RowRules conversionRules(const CopyRows &rows, const DecimalShapes &target)
{
    RowRules found;
    eachTextIntoConvertible(rows, [&](const ColumnShape &column, const ColumnShape &) {
        const QString value = db::bracketed(column.name);
        QString type = conversionType(column.typeName);
        const std::optional<DecimalShape> shape = target.of(rows.target.name, column.name);
        if (isDecimalType(column.typeName)) {
            // A warning is given only if the target answered the shape query but left this column
            // out; if it did not answer, nothing is added here.
            if (!shape) {
                if (target.answered())
                    found.notChecked << dataWarning(
                        rows, column.name,
                        QStringLiteral("目标数据库 %1 未返回该列的精度和小数位数，未检查导入的文字"
                                       "能否转换为列的类型 %2")
                            .arg(rows.targetDatabase, column.typeName));
                return;
            }
            type = QStringLiteral("%1(%2,%3)")
                       .arg(column.typeName)
                       .arg(shape->precision)
                       .arg(shape->scale);
        }
        // NULL text passes, because it stays NULL. Only non-null text that TRY_CONVERT turns into
        // NULL counts.
        found.rules << RowRule {
            column.name,
            QStringLiteral("%1 is not null and try_convert(%2, %1) is null").arg(value, type),
            QStringLiteral("的文字不能转换为列的类型 %1").arg(type)};
        // The rounding rule is added wherever the shapes give this column a precision and scale.
        if (shape)
            found.rules << roundedDecimalRule(column, *shape);
    });
    return found;
}

QList<Finding> declaredConversionWarnings(const CopyRows &rows, const TryConvertSupport &support)
{
    QList<Finding> warnings;
    // The same filter as conversionRules, so these warnings stand in for exactly the columns the
    // rules would have checked.
    eachTextIntoConvertible(rows, [&](const ColumnShape &column, const ColumnShape &from) {
        warnings << dataWarning(
            rows, column.name,
            QStringLiteral(
                "类型为 %1，由源数据库 %2 的表 %3 的文字列 %4（%5）导入；无法使用 "
                "TRY_CONVERT（%6），未能事先检查每个值能否转换，不能转换的值会使导入出错")
                .arg(column.typeName, rows.sourceDatabase, rows.source.name, from.name,
                     declaredType(from), support.why));
    });
    return warnings;
}

} // namespace qkq
