#include "CopyBatch.h"

#include "db/SqlQuoting.h"

namespace qkq {
namespace {

const QString lineBreak = QStringLiteral("\r\n");

QString identityInsert(const QString &table, const QString &setting)
{
    return QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral("  ") + setting;
}

} // namespace

QString sourceReference(const QString &sourceDatabase, const QString &table)
{
    return db::bracketed(sourceDatabase) + QStringLiteral(".dbo.") + table;
}

const CopySpec &chosenSpec(const Copy &copy, bool probeFound)
{
    return probeFound && copy.whenProbeFound ? *copy.whenProbeFound : copy.spec;
}

db::Batch copyBatch(const CopySpec &spec, const QString &sourceDatabase)
{
    QStringList columns;
    QStringList selects;
    for (const ColumnFeed &feed : spec.columns) {
        columns << feed.target;
        selects << (feed.select.isEmpty() ? feed.target : feed.select);
    }

    QString insert = QStringLiteral("insert into ") + spec.targetTable + u'(' + columns.join(u',')
        + u')' + lineBreak + QStringLiteral("select ") + selects.join(u',') + lineBreak
        + QStringLiteral("from ") + sourceReference(sourceDatabase, spec.sourceTable);
    if (!spec.filter.isEmpty())
        insert += u' ' + spec.filter;

    const QString remove = QStringLiteral("delete from ") + spec.targetTable;
    db::Batch batch;
    if (spec.shape == CopyShape::Identity) {
        batch.identityTable = spec.targetTable;
        batch.statements = {identityInsert(spec.targetTable, QStringLiteral("ON")), remove, insert,
                            identityInsert(spec.targetTable, QStringLiteral("OFF"))};
    } else {
        batch.statements = {remove, insert};
    }
    return batch;
}

CopyStatementPlaces copyStatementPlaces(CopyShape shape)
{
    // After IDENTITY_INSERT … ON in the identity shape.
    return shape == CopyShape::Identity ? CopyStatementPlaces {1, 2} : CopyStatementPlaces {0, 1};
}

QString batchText(const QStringList &statements)
{
    return statements.join(lineBreak);
}

} // namespace qkq
