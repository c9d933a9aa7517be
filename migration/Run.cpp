#include "Run.h"

#include "ConnectionString.h"
#include "Connections.h"
#include "ConnectionsPrivate.h"
#include "CopyBatch.h"
#include "db/Error.h"
#include "preflight/Preflight.h"

#include <QLoggingCategory>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcRun, "qkq.migration.run", QtInfoMsg)

ConnectionFields fieldsFor(const Operator &op, Field database)
{
    return {op.fieldText(Field::SqlAddress), op.fieldText(Field::UserNo),
            op.fieldText(Field::Password), op.fieldText(database)};
}

template<class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

// The operator sees the server's own words; anything else still says what went wrong.
QString errorText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::Error *>(&error))
        return dbError->message();
    return QString::fromLocal8Bit(error.what());
}

// Opens both connections as the run's first steps do. An outcome when one of them failed and
// the operator has been told.
std::optional<RunOutcome> openConnections(Operator &op, Connections::Private &d)
{
    DatabaseLink &conCS = *d.source;
    DatabaseLink &conBS = *d.target;

    conCS.close();
    // A source connection that will not close is used as it is, together with the target.
    if (conCS.isOpen())
        return std::nullopt;

    try {
        const ConnectionFields fields = fieldsFor(op, Field::CsDbName);
        const QString CSConnectionString = classicConnectionString(fields);
        conCS.open({CSConnectionString, odbcConnectionString(d.settings, fields)});
    } catch (const std::exception &error) {
        qCWarning(lcRun) << "opening the source failed:" << errorText(error);
        op.showMessage(QStringLiteral("连接CS数据库失败"));
        return RunOutcome::SourceConnectFailed;
    }

    try {
        conBS.close();
        const ConnectionFields fields = fieldsFor(op, Field::BsDbName);
        const QString BSConnectionString = classicConnectionString(fields);
        conBS.open({BSConnectionString, odbcConnectionString(d.settings, fields)});
    } catch (const std::exception &error) {
        qCWarning(lcRun) << "opening the target failed:" << errorText(error);
        op.showMessage(QStringLiteral("连接BS数据库失败"));
        return RunOutcome::TargetConnectFailed;
    }
    return std::nullopt;
}

// Runs the ticked categories' steps. Throws the first failure.
void copyTickedCategories(Operator &op, Connections::Private &d, const Catalogue &catalogue)
{
    DatabaseLink &conCS = *d.source;
    DatabaseLink &conBS = *d.target;
    QString ASql;
    bool AHasSend = false;

    for (const Category &category : catalogue) {
        // Read when reached: the operator may change a tick while earlier categories run.
        if (!op.isTicked(category.id))
            continue;
        for (const CopyStep &step : category.steps) {
            std::visit(Overloaded {
                           [&](const SchemaBatch &schema) {
                               ASql = batchText(schema.statements);
                               qCDebug(lcRun).noquote() << ASql;
                               conBS.runBatch(db::Batch {schema.statements, {}});
                           },
                           [&](const SourceProbe &probe) {
                               ASql = probe.query;
                               qCDebug(lcRun).noquote() << ASql;
                               AHasSend = conCS.countRows(ASql) > 0;
                           },
                           [&](const Copy &copy) {
                               const CopySpec &spec = chosenSpec(copy, AHasSend);
                               const db::Batch batch
                                   = copyBatch(spec, op.fieldText(Field::CsDbName));
                               ASql = batchText(batch.statements);
                               qCDebug(lcRun).noquote() << ASql;
                               conBS.runBatch(batch);
                           },
                       },
                       step.action);
            if (!step.statusText.isEmpty()) {
                op.setStatus(step.statusText);
                op.processEvents();
            }
        }
    }
}

} // namespace

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    Connections::Private &d = connections.d();

    if (const std::optional<RunOutcome> failed = openConnections(op, d))
        return *failed;

    const QString question = QStringLiteral("数据将从 ") + op.fieldText(Field::CsDbName)
        + QStringLiteral(" 导入到 ") + op.fieldText(Field::BsDbName)
        + QStringLiteral(" ,请确定是否正确");
    if (!op.confirm(QStringLiteral("警告"), question))
        return RunOutcome::Cancelled;
    if (const std::optional<RunOutcome> refused = refuseOnFindings(op, connections, catalogue))
        return *refused;

    op.setStartEnabled(false);
    try {
        copyTickedCategories(op, d, catalogue);
    } catch (const std::exception &error) {
        qCWarning(lcRun) << "the copy failed:" << errorText(error);
        // Start stays disabled: the target may be partly migrated, and a new run needs a restart.
        op.showMessage(QStringLiteral("出错:") + errorText(error));
        return RunOutcome::CopyFailed;
    }
    op.setStartEnabled(true);
    op.showMessage(QStringLiteral("导入完成"));
    return RunOutcome::Finished;
}

std::optional<RunOutcome> openBothConnections(Operator &op, Connections &connections)
{
    return openConnections(op, connections.d());
}

} // namespace qkq
