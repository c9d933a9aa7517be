#include "CopyRows.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"

#include "CopySource.h"
#include "SqlFragment.h"
#include "migration/link/DatabaseLink.h"

#include <QRegularExpression>

namespace qkq {
namespace {

QString keyAlias(qsizetype i)
{
    return QStringLiteral("[qkq_key_%1]").arg(i + 1);
}

QString shownValue(const QString &value)
{
    return value.isNull() ? QStringLiteral("NULL") : value;
}

} // namespace

bool numbersEveryRow(const ColumnFeed &feed)
{
    static const QRegularExpression rowNumber(
        QStringLiteral(
            "^\\s*row_number\\s*\\(\\s*\\)\\s*over\\s*\\(\\s*order\\s+by\\s[^()]*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return rowNumber.match(feed.select).hasMatch();
}

QString CopyRows::table() const
{
    QStringList items;
    for (const ColumnFeed &feed : spec.columns)
        items << feedExpression(feed) + QStringLiteral(" as ") + db::bracketed(feed.target);
    for (qsizetype i = 0; i < sourceKey.size(); ++i)
        items << db::bracketed(sourceKey.at(i)) + QStringLiteral(" as ") + keyAlias(i);
    return QStringLiteral("(select ") + items.join(QStringLiteral(", ")) + u' '
        + copySourceClause(spec, sourceDatabase, {}) + QStringLiteral(") as copy_rows");
}

const ColumnFeed *CopyRows::feed(const QString &targetColumn) const
{
    for (const ColumnFeed &f : spec.columns)
        if (f.target.compare(targetColumn, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const ColumnShape *CopyRows::sourceColumn(const ColumnFeed &feed) const
{
    const SqlFragment item = readFragment(feedExpression(feed));
    return item.isColumn ? source.column(item.columns.first()) : nullptr;
}

QString CopyRows::collation(const QString &targetColumn) const
{
    return targetKeys.collation(target.name, targetColumn);
}

bool CopyRows::collationUnusable(const QString &targetColumn) const
{
    return targetKeys.collationUnusable(target.name, targetColumn);
}

QString offendingKeys(DatabaseLink &conBS, const CopyRows &rows, const QString &condition,
                      const QString &column)
{
    QStringList keys;
    for (qsizetype i = 0; i < rows.sourceKey.size(); ++i)
        keys << keyAlias(i);
    if (keys.isEmpty())
        keys << db::bracketed(column);
    const QString list = keys.join(QStringLiteral(", "));
    QList<QStringList> found;
    try {
        found = conBS.queryRows(QStringLiteral("select top 5 %1 from %2 where %3 order by %1")
                                    .arg(list, rows.table(), condition));
    } catch (const std::exception &error) {
        return QStringLiteral("无法列出这些行：%1").arg(db::failureText(error));
    }
    QStringList shown;
    for (const QStringList &row : found) {
        QStringList values;
        for (const QString &value : row)
            values << shownValue(value);
        shown << (values.size() == 1 ? values.first()
                                     : u'(' + values.join(QStringLiteral(", ")) + u')');
    }
    const QString joined = shown.join(QStringLiteral(", "));
    if (rows.sourceKey.isEmpty())
        return QStringLiteral("值 %1").arg(joined);
    const QString keyNames = rows.sourceKey.size() == 1
        ? rows.sourceKey.first()
        : u'(' + rows.sourceKey.join(QStringLiteral(", ")) + u')';
    return QStringLiteral("主键 %1 = %2").arg(keyNames, joined);
}

Finding dataError(const CopyRows &rows, const QString &column, const QString &text)
{
    const QString where = column.isEmpty()
        ? QStringLiteral("目标数据库 %1 的表 %2").arg(rows.targetDatabase, rows.target.name)
        : QStringLiteral("目标数据库 %1 的表 %2 的列 %3")
              .arg(rows.targetDatabase, rows.target.name, column);
    return {Severity::Error,  rows.category, rows.targetDatabase,
            rows.target.name, column,        where + QStringLiteral("：") + text};
}

Finding dataWarning(const CopyRows &rows, const QString &column, const QString &text)
{
    Finding finding = dataError(rows, column, text);
    finding.severity = Severity::Warning;
    return finding;
}

} // namespace qkq
