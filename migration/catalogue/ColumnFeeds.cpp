#include "ColumnFeeds.h"

#include <algorithm>
#include <stdexcept>

namespace qkq::catalogue {

QList<ColumnFeed> sameNamedExcept(std::initializer_list<const char *> targetColumns,
                                  std::initializer_list<Exception> exceptions)
{
    QList<ColumnFeed> feeds;
    feeds.reserve(qsizetype(targetColumns.size()));
    for (const char *column : targetColumns)
        feeds.append({QString::fromUtf8(column), QString()});

    for (const auto &[column, select] : exceptions) {
        const QString name = QString::fromUtf8(column);
        auto it = std::find_if(feeds.begin(), feeds.end(),
                               [&](const ColumnFeed &f) { return f.target == name; });
        if (it == feeds.end())
            throw std::logic_error("catalogue: no column " + name.toStdString() + " to feed");
        it->select = QString::fromUtf8(select);
    }
    return feeds;
}

QList<ColumnFeed> explicitFeeds(std::initializer_list<Exception> feeds)
{
    QList<ColumnFeed> columns;
    columns.reserve(qsizetype(feeds.size()));
    for (const auto &[column, select] : feeds)
        columns.append({QString::fromUtf8(column), QString::fromUtf8(select)});
    return columns;
}

static CopySpec copy(CopyShape shape, const char *targetTable, const char *sourceTable,
                     QList<ColumnFeed> columns, const char *filter)
{
    return {shape, QString::fromUtf8(targetTable), QString::fromUtf8(sourceTable),
            std::move(columns), QString::fromUtf8(filter)};
}

CopySpec identityCopy(const char *targetTable, const char *sourceTable, QList<ColumnFeed> columns,
                      const char *filter)
{
    return copy(CopyShape::Identity, targetTable, sourceTable, std::move(columns), filter);
}

CopySpec plainCopy(const char *targetTable, const char *sourceTable, QList<ColumnFeed> columns,
                   const char *filter)
{
    return copy(CopyShape::Plain, targetTable, sourceTable, std::move(columns), filter);
}

CopyStep copyStep(CopySpec spec, const QString &statusText)
{
    return {Copy {std::move(spec), std::nullopt}, statusText};
}

} // namespace qkq::catalogue
