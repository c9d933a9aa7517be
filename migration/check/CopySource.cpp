#include "CopySource.h"

#include "migration/plan/CopyBatch.h"

namespace qkq {

QString feedExpression(const ColumnFeed &feed)
{
    return feed.select.isEmpty() ? feed.target : feed.select;
}

QString copySourceClause(const CopySpec &spec, const QString &sourceDatabase,
                         const QString &condition)
{
    QString clause = QStringLiteral("from ") + sourceReference(sourceDatabase, spec.sourceTable);
    QStringList conditions;
    // The catalogue's filters are one WHERE clause each; its condition is kept whole.
    QString filter = spec.filter.trimmed();
    if (filter.startsWith(QStringLiteral("where"), Qt::CaseInsensitive))
        filter = filter.mid(5).trimmed();
    if (!filter.isEmpty())
        conditions << u'(' + filter + u')';
    if (!condition.isEmpty())
        conditions << u'(' + condition + u')';
    if (!conditions.isEmpty())
        clause += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return clause;
}

} // namespace qkq
