#include "ComparisonQuery.h"

namespace qkq {
namespace {

const QString targetAlias = QStringLiteral("t");
const QString sourceAlias = QStringLiteral("s");
// Present on every row of its side, NULL where the full join found no partner.
const QString presence = QStringLiteral("[qkq_present]");
const QString rowCount = QStringLiteral("[qkq_rows]");

QString bytesName(int i)
{
    return QStringLiteral("[qkq_b%1]").arg(i);
}

QString lengthName(int i)
{
    return QStringLiteral("[qkq_l%1]").arg(i);
}

QString keyName(int i)
{
    return QStringLiteral("[qkq_k%1]").arg(i);
}

QString shownName(int i)
{
    return QStringLiteral("[qkq_v%1]").arg(i);
}

enum class Side { Target, Source };

QString valueOf(const ComparedColumn &column, Side side)
{
    return side == Side::Target ? column.target : column.source;
}

QStringList byteItems(const ComparisonSides &sides, Side side)
{
    QStringList items;
    for (int i = 0; i < sides.columns.size(); ++i) {
        const ComparedColumn &c = sides.columns.at(i);
        const QString value = valueOf(c, side);
        items << c.bytesForm.arg(value) + u' ' + bytesName(i)
              << c.lengthForm.arg(value) + u' ' + lengthName(i);
    }
    return items;
}

QString fromOf(const ComparisonSides &sides, Side side)
{
    return side == Side::Target ? sides.targetFrom : sides.sourceFrom;
}

QString keyedSide(const ComparisonSides &sides, Side side)
{
    QStringList items {QStringLiteral("1 ") + presence};
    for (int k = 0; k < sides.key.size(); ++k)
        items << valueOf(sides.columns.at(sides.key.at(k)), side) + u' ' + keyName(k);
    items << byteItems(sides, side);
    return QStringLiteral("(select %1 from %2)")
        .arg(items.join(QStringLiteral(", ")), fromOf(sides, side));
}

// Each distinct row once, by its bytes, with its count; with the shown columns' values too when
// asked (grouping by them splits no group: equal bytes are equal values).
QString groupedSide(const ComparisonSides &sides, Side side, bool withShown)
{
    QStringList items = byteItems(sides, side);
    QStringList names;
    for (int i = 0; i < sides.columns.size(); ++i)
        names << bytesName(i) << lengthName(i);
    if (withShown)
        for (int i : sides.shown) {
            items << valueOf(sides.columns.at(i), side) + u' ' + shownName(i);
            names << shownName(i);
        }
    const QString grouped = names.join(QStringLiteral(", "));
    return QStringLiteral("(select %1, count(*) %2 from (select %3 from %4) r group by %1)")
        .arg(grouped, rowCount, items.join(QStringLiteral(", ")), fromOf(sides, side));
}

QString column(const QString &alias, const QString &name)
{
    return alias + u'.' + name;
}

QString sameBytes(int i)
{
    return QStringLiteral("%1 = %2 and %3 = %4")
        .arg(column(targetAlias, bytesName(i)), column(sourceAlias, bytesName(i)),
             column(targetAlias, lengthName(i)), column(sourceAlias, lengthName(i)));
}

QString keyedJoin(const ComparisonSides &sides)
{
    QStringList on;
    for (int k = 0; k < sides.key.size(); ++k)
        on << column(targetAlias, keyName(k)) + QStringLiteral(" = ")
                + column(sourceAlias, keyName(k));
    return QStringLiteral("%1 %2 full outer join %3 %4 on %5")
        .arg(keyedSide(sides, Side::Target), targetAlias, keyedSide(sides, Side::Source),
             sourceAlias, on.join(QStringLiteral(" and ")));
}

QString multisetJoin(const ComparisonSides &sides, bool withShown)
{
    QStringList on;
    for (int i = 0; i < sides.columns.size(); ++i)
        on << sameBytes(i);
    return QStringLiteral("%1 %2 full outer join %3 %4 on %5")
        .arg(groupedSide(sides, Side::Target, withShown), targetAlias,
             groupedSide(sides, Side::Source, withShown), sourceAlias,
             on.join(QStringLiteral(" and ")));
}

QString countOf(const QString &alias)
{
    return QStringLiteral("ISNULL(%1, 0)").arg(column(alias, rowCount));
}

QString missing(const QString &alias)
{
    return column(alias, presence) + QStringLiteral(" is null");
}

QString bothPresentAndDiffering(int i)
{
    return QStringLiteral("%1 = 1 and %2 = 1 and not (%3)")
        .arg(column(targetAlias, presence), column(sourceAlias, presence), sameBytes(i));
}

QString counted(const QString &condition)
{
    return QStringLiteral("sum(case when %1 then 1 else 0 end)").arg(condition);
}

// Keyed on one column: the two sides, each with the key and every compared value, inner-joined
// on the key.
QString matchedJoin(const ComparisonSides &sides)
{
    const QString key = keyName(0);
    auto side = [&](Side which) {
        QStringList items {valueOf(sides.columns.at(sides.key.first()), which) + u' ' + key};
        for (int i = 0; i < sides.columns.size(); ++i)
            items << valueOf(sides.columns.at(i), which) + u' ' + shownName(i);
        return QStringLiteral("(select %1 from %2)")
            .arg(items.join(QStringLiteral(", ")), fromOf(sides, which));
    };
    return QStringLiteral("%1 %2 join %3 %4 on %5 = %6")
        .arg(side(Side::Target), targetAlias, side(Side::Source), sourceAlias,
             column(targetAlias, key), column(sourceAlias, key));
}

// The joined values of column i alike, byte for byte and in length. Compared where they are
// used, so that the join reads the values themselves.
QString matchedAlike(const ComparisonSides &sides, int i)
{
    const ComparedColumn &c = sides.columns.at(i);
    const QString t = column(targetAlias, shownName(i));
    const QString s = column(sourceAlias, shownName(i));
    return QStringLiteral("(%1 = %2 and %3 = %4)")
        .arg(c.bytesForm.arg(t), c.bytesForm.arg(s), c.lengthForm.arg(t), c.lengthForm.arg(s));
}

QString repeatedKeysOf(const ComparisonSides &sides, Side side)
{
    QStringList items, keys;
    for (int k = 0; k < sides.key.size(); ++k) {
        items << valueOf(sides.columns.at(sides.key.at(k)), side) + u' ' + keyName(k);
        keys << keyName(k);
    }
    return QStringLiteral("(select count(*) from (select %1 from (select %2 from %3) r "
                          "group by %1 having count(*) > 1) d)")
        .arg(keys.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")),
             fromOf(sides, side));
}

} // namespace

QString repeatedKeysQuery(const ComparisonSides &sides)
{
    return QStringLiteral("select %1, %2")
        .arg(repeatedKeysOf(sides, Side::Target), repeatedKeysOf(sides, Side::Source));
}

QString summaryQuery(const ComparisonSides &sides)
{
    if (sides.key.isEmpty()) {
        const QString t = countOf(targetAlias);
        const QString s = countOf(sourceAlias);
        return QStringLiteral("select sum(case when %1 > %2 then %1 - %2 else 0 end), "
                              "sum(case when %2 > %1 then %2 - %1 else 0 end) from %3")
            .arg(t, s, multisetJoin(sides, false));
    }
    const QString tableRows = QStringLiteral("(select count(*) from %1)");
    QStringList items {counted(missing(sourceAlias)),
                       counted(missing(targetAlias)),
                       counted(column(targetAlias, presence) + QStringLiteral(" = 1")),
                       counted(column(sourceAlias, presence) + QStringLiteral(" = 1")),
                       tableRows.arg(sides.targetFrom),
                       tableRows.arg(sides.sourceFrom)};
    for (int i = 0; i < sides.columns.size(); ++i)
        items << counted(bothPresentAndDiffering(i));
    return QStringLiteral("select %1 from %2")
        .arg(items.join(QStringLiteral(", ")), keyedJoin(sides));
}

QString matchedQuery(const ComparisonSides &sides)
{
    QStringList alike;
    for (int i = 0; i < sides.columns.size(); ++i)
        alike << matchedAlike(sides, i);
    const QStringList items {
        QStringLiteral("count(*)"),
        QStringLiteral("count(distinct %1)").arg(column(targetAlias, keyName(0))),
        QStringLiteral("(select count(*) from %1)").arg(sides.targetFrom),
        QStringLiteral("(select count(*) from %1)").arg(sides.sourceFrom),
        counted(QStringLiteral("not (%1)").arg(alike.join(QStringLiteral(" and "))))};
    return QStringLiteral("select %1 from %2")
        .arg(items.join(QStringLiteral(", ")), matchedJoin(sides));
}

QString matchedColumnsQuery(const ComparisonSides &sides)
{
    QStringList items;
    for (int i = 0; i < sides.columns.size(); ++i)
        items << counted(QStringLiteral("not %1").arg(matchedAlike(sides, i)));
    return QStringLiteral("select %1 from %2")
        .arg(items.join(QStringLiteral(", ")), matchedJoin(sides));
}

QString keysQuery(const ComparisonSides &sides, Difference difference, int columnIndex)
{
    // Rows met once each differ where the inner join finds them, without the outer join.
    if (difference == Difference::ColumnValue && sides.eachRowMetOnce)
        return QStringLiteral("select top 5 %1 from %2 where not %3 order by %1")
            .arg(column(targetAlias, keyName(0)), matchedJoin(sides),
                 matchedAlike(sides, columnIndex));
    const QString alias = difference == Difference::OnlyInSource ? sourceAlias : targetAlias;
    QStringList keys;
    for (int k = 0; k < sides.key.size(); ++k)
        keys << column(alias, keyName(k));
    const QString condition = difference == Difference::OnlyInTarget ? missing(sourceAlias)
        : difference == Difference::OnlyInSource                     ? missing(targetAlias)
                                                 : bothPresentAndDiffering(columnIndex);
    const QString keyList = keys.join(QStringLiteral(", "));
    return QStringLiteral("select top 5 %1 from %2 where %3 order by %1")
        .arg(keyList, keyedJoin(sides), condition);
}

QString multisetRowsQuery(const ComparisonSides &sides)
{
    QStringList items;
    for (int i : sides.shown)
        items << QStringLiteral("ISNULL(%1, %2)")
                     .arg(column(targetAlias, shownName(i)), column(sourceAlias, shownName(i)));
    items << countOf(targetAlias) << countOf(sourceAlias);
    return QStringLiteral("select top 5 %1 from %2 where %3 <> %4")
        .arg(items.join(QStringLiteral(", ")), multisetJoin(sides, true), countOf(targetAlias),
             countOf(sourceAlias));
}

} // namespace qkq
