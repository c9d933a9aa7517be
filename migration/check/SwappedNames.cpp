#include "SwappedNames.h"

#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>

namespace qkq {
namespace {

// Every error is a missing table or column or an identity where the copy expects none (or the
// reverse), and at least one table or column is missing.
bool onlyShapeErrors(const QList<Finding> &findings)
{
    bool missing = false;
    for (const Finding &f : findings) {
        if (f.severity != Severity::Error)
            continue;
        if (f.kind == FindingKind::Other)
            return false;
        missing = missing || f.kind == FindingKind::Missing;
    }
    return missing;
}

// How many of the tables the copies read a database holds, and how many of those hold rows.
struct SourceTablesHeld
{
    int present = 0;
    int withRows = 0;
    int unreadable = 0;
};

SourceTablesHeld sourceTablesHeld(DatabaseLink &link, const SchemaSnapshot &schema,
                                  const QStringList &tables)
{
    SourceTablesHeld held;
    for (const QString &name : tables) {
        const TableShape *table = schema.table(name);
        if (!table)
            continue;
        ++held.present;
        try {
            if (link.hasRows(QStringLiteral("select top (1) 1 from dbo.") + db::bracketed(table->name)))
                ++held.withRows;
        } catch (const std::exception &) {
            ++held.unreadable;
        }
    }
    return held;
}

QString heldText(const QString &database, const SourceTablesHeld &held, qsizetype total)
{
    QString text = held.present == total
        ? QStringLiteral("%1 中都有").arg(database)
        : QStringLiteral("%1 中有 %2 张").arg(database).arg(held.present);
    if (held.present > 0)
        text += QStringLiteral("，其中 %1 张有数据").arg(held.withRows);
    if (held.unreadable > 0)
        text += QStringLiteral("（%1 张无法读取）").arg(held.unreadable);
    return text;
}

} // namespace

std::optional<Finding> swappedNamesFinding(DatabaseLink &conCS, DatabaseLink &conBS,
                                           const Catalogue &catalogue, const RunRequest &request,
                                           const Catalogues &asTyped,
                                           const QList<Finding> &schemaFindings)
{
    if (!onlyShapeErrors(schemaFindings) || !asTyped.source)
        return std::nullopt;
    RunRequest exchanged = request;
    std::swap(exchanged.csDbName, exchanged.bsDbName);
    // conBS is open on the database typed as BS, which the exchanged request reads as its source.
    const Catalogues catalogues = readCatalogues(conBS, conCS, catalogue, exchanged);
    if (!catalogues.source || !catalogues.target)
        return std::nullopt;
    ProbeAnswers answers;
    try {
        for (const SourceProbe &probe : probesFor(catalogue, exchanged.categories))
            answers.insert(probe.query, conBS.hasRows(probe.query));
    } catch (const std::exception &) {
        return std::nullopt; // the names as typed are then all there is to report
    }
    if (hasErrors(checkRun(planRun(catalogue, exchanged, answers), catalogues)))
        return std::nullopt;

    const QStringList sourceTables = checkedTables(catalogue, request.categories, true);
    const SourceTablesHeld inBs = sourceTablesHeld(conBS, catalogues.source->schema, sourceTables);
    const SourceTablesHeld inCs = sourceTablesHeld(conCS, asTyped.source->schema, sourceTables);
    return Finding {
        Severity::Error,
        {},
        {},
        {},
        {},
        QStringLiteral("CS和BS数据库名称可能填反了：CS数据库填的是 %1，BS数据库填的是 %2。按填写的"
                       "方向，导入要读或要写的表和列有缺少（见以下各条）；把 %2 当作源、%1 当作目标"
                       "来看则都齐全。导入要读的 %3 张表：%4；%5。导入会清空BS数据库中勾选类别的表"
                       "再从CS导入：请先弄清哪一个数据库存放着要迁移的数据。")
            .arg(request.csDbName, request.bsDbName)
            .arg(sourceTables.size())
            .arg(heldText(request.bsDbName, inBs, sourceTables.size()),
                 heldText(request.csDbName, inCs, sourceTables.size()))};
}

} // namespace qkq
