#include "ConvertCheck.h"

#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {
namespace {

// What TRY_CONVERT converts to for each numeric and date type. sys.columns' precision and scale
// are not read, so decimal and numeric are tried as float: text that is no number is found, a
// number too large for the column's precision is not.
QString conversionType(const QString &typeName)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("bit"), QStringLiteral("bit")},
        {QStringLiteral("tinyint"), QStringLiteral("tinyint")},
        {QStringLiteral("smallint"), QStringLiteral("smallint")},
        {QStringLiteral("int"), QStringLiteral("int")},
        {QStringLiteral("bigint"), QStringLiteral("bigint")},
        {QStringLiteral("decimal"), QStringLiteral("float")},
        {QStringLiteral("numeric"), QStringLiteral("float")},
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
    return column && isTextType(column->typeName) ? column : nullptr;
}

template<class Each> void eachTextIntoConvertible(const CopyRows &rows, Each each)
{
    for (const ColumnFeed &feed : rows.spec.columns) {
        const ColumnShape *column = rows.target.column(feed.target);
        if (!column)
            continue;
        const QString type = conversionType(column->typeName);
        if (const ColumnShape *from = textSource(rows, feed); from && !type.isEmpty())
            each(*column, *from, type);
    }
}

} // namespace

bool serverHasTryConvert(DatabaseLink &conBS)
{
    try {
        const QList<QStringList> rows = conBS.queryRows(
            QStringLiteral("select cast(SERVERPROPERTY('ProductMajorVersion') as int), "
                           "(select compatibility_level from sys.databases "
                           "where database_id = DB_ID())"));
        return !rows.isEmpty() && rows.first().value(0).toInt() >= 11
            && rows.first().value(1).toInt() >= 110;
    } catch (const std::exception &) {
        return false;
    }
}

QList<RowRule> conversionRules(const CopyRows &rows)
{
    QList<RowRule> rules;
    eachTextIntoConvertible(
        rows, [&](const ColumnShape &column, const ColumnShape &, const QString &type) {
            const QString value = db::bracketed(column.name);
            rules << RowRule {
                column.name,
                QStringLiteral("%1 is not null and try_convert(%2, %1) is null").arg(value, type),
                QStringLiteral("的文字不能转换为列的类型 %1").arg(column.typeName)};
        });
    return rules;
}

QList<Finding> declaredConversionWarnings(const CopyRows &rows)
{
    QList<Finding> warnings;
    eachTextIntoConvertible(
        rows, [&](const ColumnShape &column, const ColumnShape &from, const QString &) {
            Finding finding = dataError(
                rows, column.name,
                QStringLiteral(
                    "类型为 %1，由源数据库 %2 的表 %3 的文字列 %4（%5）导入；服务器不支持 "
                    "TRY_CONVERT，无法事先检查每个值能否转换，不能转换的值会使导入出错")
                    .arg(column.typeName, rows.sourceDatabase, rows.source.name, from.name,
                         declaredType(from)));
            finding.severity = Severity::Warning;
            warnings << finding;
        });
    return warnings;
}

} // namespace qkq
