/*
 * Maps a source column to the target column that a copy fills with it unchanged, matching select
 * items by name once their brackets are removed.
 */
#include "CopiedColumn.h"

namespace qkq {
namespace {

// Trims the name, strips one outer pair of brackets and undoubles escaped brackets: [a]]b] becomes
// a]b.
QString unbracketed(QString name)
{
    name = name.trimmed();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
    return name;
}

} // namespace

QString columnCopiedFrom(const CopySpec &spec, const QString &sourceColumn)
{
    QString copiedInto;
    // There is no break, so the last matching feed wins; a feed with an empty select reads the
    // column named like its target.
    for (const ColumnFeed &feed : spec.columns) {
        const QString read = unbracketed(feed.select.isEmpty() ? feed.target : feed.select);
        if (read.compare(unbracketed(sourceColumn), Qt::CaseInsensitive) == 0)
            copiedInto = feed.target;
    }
    return copiedInto;
}

} // namespace qkq
