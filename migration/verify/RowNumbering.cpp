#include "RowNumbering.h"

#include "CopiedColumn.h"
#include "db/SqlQuoting.h"

#include <QRegularExpression>

namespace qkq {
namespace {

// The one source column an OVER(ORDER BY …) orders by, as written, without ASC or DESC; empty for
// more than one item or anything other than a column name.
QString singleOrderColumn(const QString &select)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(\bORDER\s+BY\s+(.+?)\s*\)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = orderBy.match(select);
    if (!match.hasMatch())
        return {};
    static const QRegularExpression direction(QStringLiteral(R"(\s+(ASC|DESC)$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString item = match.captured(1).trimmed();
    item.remove(direction);
    static const QRegularExpression columnName(QStringLiteral(R"(^(\w+|\[([^\]]|\]\])+\])$)"));
    return columnName.match(item).hasMatch() ? item : QString();
}

} // namespace

std::optional<RowNumbering> rowNumberingOf(const CopySpec &spec)
{
    static const QRegularExpression rowNumber(QStringLiteral(R"(\bROW_NUMBER\s*\(\s*\))"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const ColumnFeed &feed : spec.columns) {
        if (!rowNumber.match(feed.select).hasMatch())
            continue;
        const QString orderColumn = singleOrderColumn(feed.select);
        return RowNumbering {
            feed.target, orderColumn.isEmpty() ? QString() : columnCopiedFrom(spec, orderColumn)};
    }
    return std::nullopt;
}

QString numberingQuery(const QString &targetTable, const QString &numberedColumn)
{
    const QString column = db::bracketed(numberedColumn);
    return QStringLiteral("select count(*), count(distinct %1), min(%1), max(%1) from dbo.%2")
        .arg(column, db::bracketed(targetTable));
}

bool numbersRunFromOne(const QStringList &row)
{
    if (row.size() != 4)
        return false;
    const qint64 rows = row.at(0).toLongLong();
    if (rows == 0)
        return true;
    return row.at(1).toLongLong() == rows && row.at(2).toLongLong() == 1
        && row.at(3).toLongLong() == rows;
}

} // namespace qkq
