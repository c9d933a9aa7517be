#include "DuplicateKeyCheck.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>
#include <optional>

namespace qkq {
namespace {

// The key column as the index compares it; empty when the copy does not write it.
QString comparedKey(const CopyRows &rows, const QString &name)
{
    const ColumnShape *column = rows.target.column(name);
    if (!column || !rows.feed(name))
        return {};
    const QString value = db::bracketed(column->name);
    if (!isTextType(column->typeName) || column->typeName == u"text"
        || column->typeName == u"ntext")
        return value;
    const QString collation = rows.collation(column->name);
    const QString converted = QStringLiteral("cast(%1 as %2)").arg(value, declaredType(*column));
    return collation.isEmpty() ? converted : converted + QStringLiteral(" collate ") + collation;
}

bool isInteger(const QString &typeName)
{
    return typeName == u"tinyint" || typeName == u"smallint" || typeName == u"int"
        || typeName == u"bigint";
}

// Whether the declarations alone show that no two of the copy's rows share a key of the index:
// among its columns is one numbering every row apart, or the columns of a source unique index
// without a filter, each copied as it is. Only integer into integer counts, which converts
// exactly or fails; the copy's filter only leaves rows out.
bool distinctByDeclaration(const CopyRows &rows, const KeyIndex &index)
{
    QStringList copied; // lower-cased source columns
    for (const QString &name : index.columns) {
        const ColumnFeed *feed = rows.feed(name);
        const ColumnShape *to = rows.target.column(name);
        if (!feed || !to || !isInteger(to->typeName))
            continue;
        if (numbersEveryRow(*feed))
            return true;
        if (const ColumnShape *from = rows.sourceColumn(*feed); from && isInteger(from->typeName))
            copied << from->name.toLower();
    }
    const QList<KeyIndex> *sourceIndexes = rows.sourceKeys.of(rows.source.name);
    return sourceIndexes
        && std::any_of(sourceIndexes->cbegin(), sourceIndexes->cend(), [&](const KeyIndex &unique) {
               return unique.filter.isEmpty()
                   && std::all_of(unique.columns.cbegin(), unique.columns.cend(),
                                  [&](const QString &c) { return copied.contains(c.toLower()); });
           });
}

QString indexKind(const KeyIndex &index)
{
    return index.primaryKey ? QStringLiteral("主键 %1").arg(index.name)
                            : QStringLiteral("唯一索引 %1").arg(index.name);
}

// Whether the index compares a text column the copy writes under a collation the check cannot use.
bool needsUnusableCollation(const CopyRows &rows, const KeyIndex &index)
{
    return std::any_of(index.columns.cbegin(), index.columns.cend(), [&](const QString &name) {
        const ColumnShape *column = rows.target.column(name);
        return column && rows.feed(name) && isTextType(column->typeName)
            && rows.collationUnusable(column->name);
    });
}

// The index's finding, if the copy's rows repeat one of its keys; throws what the server said.
std::optional<Finding> duplicatesOn(DatabaseLink &conBS, const CopyRows &rows,
                                    const KeyIndex &index)
{
    QStringList keys;
    bool unwrittenVaries = false;
    for (const QString &name : index.columns) {
        const QString key = comparedKey(rows, name);
        const ColumnShape *column = rows.target.column(name);
        // Left to the server, an identity numbers every row apart; a default or NULL is the
        // same for every row and adds nothing to the grouping.
        if (key.isEmpty() && column && column->identity)
            unwrittenVaries = true;
        if (!key.isEmpty())
            keys << key;
    }
    if (unwrittenVaries || keys.isEmpty())
        return std::nullopt;
    QStringList named;
    for (qsizetype i = 0; i < keys.size(); ++i)
        named << keys.at(i) + QStringLiteral(" as [key_%1]").arg(i + 1);
    const QString grouped
        = QStringLiteral("select %1, count_big(*) as copies from %2%3 "
                         "group by %4 having count_big(*) > 1")
              .arg(named.join(QStringLiteral(", ")), rows.table(),
                   index.filter.isEmpty() ? QString() : QStringLiteral(" where ") + index.filter,
                   keys.join(QStringLiteral(", ")));
    const QList<QStringList> totals = conBS.queryRows(
        QStringLiteral("select count_big(*), sum(copies) from (%1) as duplicates").arg(grouped));
    const qint64 groups = totals.isEmpty() ? 0 : totals.first().value(0).toLongLong();
    if (groups == 0)
        return std::nullopt;
    const qint64 duplicateRows = totals.first().value(1).toLongLong();
    QStringList shown;
    for (const QStringList &row :
         conBS.queryRows(QStringLiteral("select top 5 * from (%1) as duplicates "
                                        "order by copies desc")
                             .arg(grouped))) {
        QStringList values = row.mid(0, row.size() - 1);
        for (QString &value : values)
            if (value.isNull())
                value = QStringLiteral("NULL");
        shown << (values.size() == 1 ? values.first()
                                     : u'(' + values.join(QStringLiteral(", ")) + u')');
    }
    const QString columns = index.columns.join(QStringLiteral(", "));
    const QString consequence = index.ignoreDupKey
        ? QStringLiteral("该索引设置了 IGNORE_DUP_KEY，重复的行会被静默丢弃")
        : QStringLiteral("导入会因重复键失败");
    return dataError(rows, columns,
                     QStringLiteral("将导入的 %1 行在%2（%3）上重复，共 %4 个重复的键，"
                                    "%5；重复的键值：%6")
                         .arg(QString::number(duplicateRows), indexKind(index), columns,
                              QString::number(groups), consequence,
                              shown.join(QStringLiteral("; "))));
}

} // namespace

QList<Finding> duplicateKeyFindings(DatabaseLink &conBS, const CopyRows &rows)
{
    QList<Finding> findings;
    const QList<KeyIndex> *indexes = rows.targetKeys.of(rows.target.name);
    if (!indexes)
        return findings;
    for (const KeyIndex &index : *indexes) {
        if (distinctByDeclaration(rows, index) || needsUnusableCollation(rows, index))
            continue;
        try {
            if (std::optional<Finding> found = duplicatesOn(conBS, rows, index))
                findings << *found;
        } catch (const std::exception &error) {
            const QString columns = index.columns.join(QStringLiteral(", "));
            findings << dataWarning(rows, columns,
                                    QStringLiteral("未检查将导入的行在%1（%2）上是否重复：%3")
                                        .arg(indexKind(index), columns, db::failureText(error)));
        }
    }
    return findings;
}

} // namespace qkq
