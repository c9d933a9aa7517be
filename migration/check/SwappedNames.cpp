#include "SwappedNames.h"

#include "migration/link/DatabaseLink.h"

namespace qkq {

std::optional<Finding> swappedNamesFinding(DatabaseLink &conCS, DatabaseLink &conBS,
                                           const Catalogue &catalogue, const RunRequest &request,
                                           const QList<Finding> &schemaFindings)
{
    if (!hasErrors(schemaFindings))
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
    return Finding {Severity::Error,
                    {},
                    {},
                    {},
                    {},
                    QStringLiteral("CS和BS数据库名称可能填反了：CS数据库填的是 %1，BS数据库填的是 "
                                   "%2。按填写的方向，导入要读或要写的表和列有缺少；两个名称交换后"
                                   "则都齐全。请确认后交换两个名称再导入。")
                        .arg(request.csDbName, request.bsDbName)};
}

} // namespace qkq
