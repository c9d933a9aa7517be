#include "Run.h"

#include "ConnectionString.h"
#include "Connections.h"
#include "ConnectionsPrivate.h"
#include "CopyBatch.h"
#include "RunLog.h"
#include "db/Error.h"
#include "preflight/Preflight.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcRun, "qkq.migration.run", QtInfoMsg)

const auto cancelledMessage = QStringLiteral("导入已取消");

ConnectionFields fieldsFor(const Operator &op, Field database)
{
    return {op.fieldText(Field::SqlAddress), op.fieldText(Field::UserNo),
            op.fieldText(Field::Password), op.fieldText(database)};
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
        qCWarning(lcRun) << "opening the source failed:" << db::failureText(error);
        op.showMessage(QStringLiteral("连接CS数据库失败"));
        return RunOutcome::SourceConnectFailed;
    }

    try {
        conBS.close();
        const ConnectionFields fields = fieldsFor(op, Field::BsDbName);
        const QString BSConnectionString = classicConnectionString(fields);
        conBS.open({BSConnectionString, odbcConnectionString(d.settings, fields)});
    } catch (const std::exception &error) {
        qCWarning(lcRun) << "opening the target failed:" << db::failureText(error);
        op.showMessage(QStringLiteral("连接BS数据库失败"));
        return RunOutcome::TargetConnectFailed;
    }
    return std::nullopt;
}

// Thrown between steps once the run has been cancelled.
struct RunCancelled
{
};

// The copy section of a run: the ticked categories' steps in catalogue order, with the progress
// and the log lines they produce.
class CopySection
{
public:
    CopySection(Operator &op, Connections::Private &d, const Catalogue &catalogue)
        : op_(op), d_(d), catalogue_(catalogue)
    {
        runTime_.start();
    }

    // Throws the first failure, or RunCancelled.
    void run();
    void logSummary(const QString &outcome);

private:
    int stepsTickedFrom(qsizetype category) const;
    void runStep(const CopyStep &step);
    void copy(const Copy &copy, const QString &statusText);

    Operator &op_;
    Connections::Private &d_;
    const Catalogue &catalogue_;
    QString ASql;
    bool AHasSend = false;

    int finishedSteps_ = 0;
    int totalSteps_ = 0;
    int tablesCopied_ = 0;
    int tablesWithoutCount_ = 0;
    qint64 rowsCopied_ = 0;
    QElapsedTimer runTime_;
};

int CopySection::stepsTickedFrom(qsizetype category) const
{
    int steps = 0;
    for (qsizetype i = category; i < catalogue_.size(); ++i) {
        if (op_.isTicked(catalogue_.at(i).id))
            steps += int(catalogue_.at(i).steps.size());
    }
    return steps;
}

void CopySection::run()
{
    totalSteps_ = stepsTickedFrom(0);
    op_.setProgress(0, totalSteps_);
    for (qsizetype i = 0; i < catalogue_.size(); ++i) {
        const Category &category = catalogue_.at(i);
        // Read when reached: the operator may change a tick while earlier categories run.
        const bool ticked = op_.isTicked(category.id);
        const int total = finishedSteps_ + (ticked ? int(category.steps.size()) : 0)
            + stepsTickedFrom(i + 1);
        if (total != totalSteps_) {
            totalSteps_ = total;
            op_.setProgress(finishedSteps_, totalSteps_);
        }
        if (!ticked)
            continue;
        for (const CopyStep &step : category.steps) {
            if (d_.cancelRequested)
                throw RunCancelled {};
            runStep(step);
        }
    }
}

void CopySection::runStep(const CopyStep &step)
{
    DatabaseLink &conCS = *d_.source;
    DatabaseLink &conBS = *d_.target;
    if (const auto *copyAction = std::get_if<Copy>(&step.action)) {
        copy(*copyAction, step.statusText);
        return;
    }
    if (const auto *schema = std::get_if<SchemaBatch>(&step.action)) {
        ASql = batchText(schema->statements);
        qCDebug(lcRun).noquote() << ASql;
        conBS.runBatch(db::Batch {schema->statements, {}});
    } else if (const auto *probe = std::get_if<SourceProbe>(&step.action)) {
        ASql = probe->query;
        qCDebug(lcRun).noquote() << ASql;
        AHasSend = conCS.countRows(ASql) > 0;
    }
    if (!step.statusText.isEmpty()) {
        op_.setStatus(step.statusText);
        op_.processEvents();
    }
    op_.setProgress(++finishedSteps_, totalSteps_);
}

void CopySection::copy(const Copy &copy, const QString &statusText)
{
    DatabaseLink &conBS = *d_.target;
    const CopySpec &spec = chosenSpec(copy, AHasSend);
    const db::Batch batch = copyBatch(spec, op_.fieldText(Field::CsDbName));
    ASql = batchText(batch.statements);
    qCDebug(lcRun).noquote() << ASql;

    op_.copyStarted(spec.targetTable);
    QElapsedTimer copyTime;
    copyTime.start();
    const QList<db::RowCount> counts = conBS.runBatch(batch);
    const qint64 milliseconds = copyTime.elapsed();

    if (!statusText.isEmpty()) {
        op_.setStatus(statusText);
        op_.processEvents();
    }
    op_.setProgress(++finishedSteps_, totalSteps_);

    const CopyStatementPlaces places = copyStatementPlaces(spec.shape);
    const db::RowCount removed = counts.value(places.remove);
    const db::RowCount copied = counts.value(places.insert);
    op_.appendLog(copyLogLine(statusText, spec.targetTable, removed, copied, milliseconds));
    ++tablesCopied_;
    if (copied)
        rowsCopied_ += *copied;
    else
        ++tablesWithoutCount_;

    // A trigger on the target, say, can make the table hold other rows than the ones copied.
    const qint64 counted = conBS.queryInteger(targetRowCountQuery(spec.targetTable));
    if (const std::optional<QString> check = rowCheckLine(spec.targetTable, copied, counted))
        op_.appendLog(*check);
}

void CopySection::logSummary(const QString &outcome)
{
    op_.appendLog(summaryLine(tablesCopied_, rowsCopied_, tablesWithoutCount_, runTime_.elapsed(),
                              outcome));
}

// The copy in flight has rolled back and the ones before it stay; the target is whole table by
// table, so a new run may start at once.
RunOutcome endCancelled(Operator &op, CopySection &section)
{
    qCInfo(lcRun) << "the run was cancelled";
    op.setStatus(QStringLiteral("导入已取消..."));
    section.logSummary(QStringLiteral("已取消"));
    op.setStartEnabled(true);
    op.showMessage(cancelledMessage);
    return RunOutcome::Cancelled;
}

// Cancelled while connecting or checking: nothing was deleted or copied.
RunOutcome endCancelledBeforeAnyChange(Operator &op)
{
    qCInfo(lcRun) << "the run was cancelled before its first change";
    op.showMessage(cancelledMessage);
    return RunOutcome::Cancelled;
}

} // namespace

QString cancellingStatus()
{
    return QStringLiteral("正在取消，等待服务器回滚当前表...");
}

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    Connections::Private &d = connections.d();

    if (const std::optional<RunOutcome> failed = openConnections(op, d))
        return *failed;
    if (d.cancelRequested)
        return endCancelledBeforeAnyChange(op);

    const QString question = QStringLiteral("数据将从 ") + op.fieldText(Field::CsDbName)
        + QStringLiteral(" 导入到 ") + op.fieldText(Field::BsDbName)
        + QStringLiteral(" ,请确定是否正确");
    if (!op.confirm(QStringLiteral("警告"), question))
        return RunOutcome::Declined;
    if (const std::optional<RunOutcome> refused = refuseOnFindings(op, connections, catalogue))
        return *refused == RunOutcome::Cancelled ? endCancelledBeforeAnyChange(op) : *refused;

    op.setStartEnabled(false);
    CopySection section(op, d, catalogue);
    try {
        section.run();
    } catch (const RunCancelled &) {
        return endCancelled(op, section);
    } catch (const std::exception &error) {
        // After a cancel, the failure is the cancel itself, whatever words the driver chose.
        if (d.cancelRequested)
            return endCancelled(op, section);
        qCWarning(lcRun) << "the copy failed:" << db::failureText(error);
        const QString message = QStringLiteral("出错:") + db::failureText(error);
        section.logSummary(message);
        // Start stays disabled: the target may be partly migrated, and a new run needs a restart.
        op.showMessage(message);
        return RunOutcome::CopyFailed;
    }
    section.logSummary(QStringLiteral("导入完成"));
    op.setStartEnabled(true);
    op.showMessage(QStringLiteral("导入完成"));
    return RunOutcome::Finished;
}

std::optional<RunOutcome> openBothConnections(Operator &op, Connections &connections)
{
    return openConnections(op, connections.d());
}

} // namespace qkq
