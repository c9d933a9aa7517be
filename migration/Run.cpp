#include "Run.h"

#include "db/Error.h"
#include "migration/backup/BackupNotice.h"
#include "migration/backup/BackupRight.h"
#include "migration/backup/TargetBackup.h"
#include "migration/check/Check.h"
#include "migration/check/DataCheck.h"
#include "migration/check/ReseedRight.h"
#include "migration/check/SiteFindings.h"
#include "migration/check/SwappedNames.h"
#include "migration/execute/Execution.h"
#include "migration/link/ConnectFailure.h"
#include "migration/link/Connections.h"
#include "migration/plan/PlanText.h"

#include <QLoggingCategory>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcRun, "qkq.migration.run", QtInfoMsg)

const auto runCancelledMessage = QStringLiteral("导入已取消");

// Opens both connections as a job's first steps do. An outcome when one of them failed (the
// operator has been told: the fixed text, then the driver's and the server's reasons) or the job
// was cancelled meanwhile (not yet told).
std::optional<RunOutcome> openConnections(Operator &op, Connections &connections,
                                          const RunRequest &request)
{
    DatabaseLink &conCS = connections.source();
    conCS.close();
    // A source connection that will not close is used as it is, together with the target.
    if (conCS.isOpen())
        return std::nullopt;

    const struct
    {
        Connections::Side side;
        QString database;
        QString activity;
        QString failed;
        RunOutcome outcome;
    } sides[] = {
        {Connections::Side::Source, request.csDbName, QStringLiteral("正在连接CS数据库"),
         QStringLiteral("连接CS数据库失败"), RunOutcome::SourceConnectFailed},
        {Connections::Side::Target, request.bsDbName, QStringLiteral("正在连接BS数据库"),
         QStringLiteral("连接BS数据库失败"), RunOutcome::TargetConnectFailed},
    };
    for (const auto &side : sides) {
        op.setActivity(side.activity);
        try {
            connections.open(side.side,
                             {request.sqlAddress, request.userNo, request.password, side.database});
        } catch (const std::exception &error) {
            if (connections.cancelRequested())
                return RunOutcome::Cancelled;
            const QStringList reasons = connectFailureLines(error);
            qCWarning(lcRun).noquote() << side.failed << reasons.join(u' ');
            op.setActivity({});
            op.showMessage((QStringList {side.failed} + reasons).join(u'\n'));
            return side.outcome;
        }
    }
    return std::nullopt;
}

// The databases as they are now, and the plan made from them: both catalogues (when the job
// checks) and the source probe's answer. A failed probe is a finding for a check and a run, and
// thrown for a preview, which has no findings to show it in.
void readAndPlan(JobResult &result, Connections &connections, const Catalogue &catalogue,
                 const RunRequest &request, bool checking)
{
    Catalogues catalogues;
    if (checking)
        catalogues = readCatalogues(connections.source(), connections.target(), catalogue, request);
    ProbeAnswers answers;
    for (const SourceProbe &probe : probesFor(catalogue, request.categories)) {
        try {
            answers.insert(probe.query, connections.source().hasRows(probe.query));
        } catch (const std::exception &error) {
            if (!checking)
                throw;
            catalogues.failures.prepend(probeFailed(request.csDbName, db::failureText(error)));
        }
    }
    result.plan = planRun(catalogue, request, answers);
    if (!checking)
        return;
    const QList<Finding> schemaFindings = checkRun(result.plan, catalogues);
    if (const std::optional<Finding> swapped
        = swappedNamesFinding(connections.source(), connections.target(), catalogue, request,
                              catalogues, schemaFindings)) {
        result.findings = QList<Finding> {*swapped} + schemaFindings;
        return;
    }
    result.findings
        = checkRunAndData(connections.source(), connections.target(), result.plan, catalogues);
    result.findings += backupRightFindings(connections.target(), result.plan);
    result.findings += reseedRightFindings(connections.target(), result.plan);
    result.findings += siteFindings(connections.source(), connections.target(), result.plan);
}

// Which driver reached each database and whether the session is encrypted, for the run log.
void logSessions(Operator &op, Connections &connections, const RunRequest &request)
{
    const struct
    {
        const char *side;
        QString database;
        DatabaseLink &link;
    } sides[] = {{"CS", request.csDbName, connections.source()},
                 {"BS", request.bsDbName, connections.target()}};
    for (const auto &side : sides)
        if (!side.link.sessionText().isEmpty())
            op.appendLog(
                QStringLiteral("%1数据库 %2：%3")
                    .arg(QLatin1String(side.side), side.database, side.link.sessionText()));
}

// How the run commits, for the confirmation: what a failure leaves, and what other programs meet
// meanwhile.
QString commitNotice(bool commitEachTable)
{
    if (commitEachTable)
        return QStringLiteral("每表单独提交：每张表复制完即提交；中途出错或取消时，已提交的表"
                              "保持导入后的内容。");
    return QStringLiteral("整个导入是一个事务：全部成功才提交，中途出错或取消则全部回滚，BS数据库"
                          "保持导入前的样子。提交之前，BS中被导入的表一直处于锁定状态，其他程序"
                          "读写这些表会等待。");
}

// One question: the direction first, what each table holds now and will hold, the backup, how
// the run commits, and the warnings.
Review runQuestion(const RunRequest &request, Connections &connections, const JobResult &result)
{
    Review question;
    question.lead = QStringLiteral("数据将从 ") + request.csDbName + QStringLiteral(" 导入到 ")
        + request.bsDbName + QStringLiteral(" ,请确定是否正确");
    question.counts = result.counts;
    if (const QString backup = backupNotice(connections.target(), request); !backup.isEmpty())
        question.notes << backup.trimmed();
    if (result.plan.changingBatchCount() > 0)
        question.notes << commitNotice(request.commitEachTable);
    // No errors get this far: the findings are warnings.
    question.findings = result.findings;
    question.findingsHeading = QStringLiteral("导入前检查发现以下警告：");
    return question;
}

// The columns the check warned a copy may change the values of, the run being confirmed with those
// warnings: the comparison counts such changes in the log there instead of refusing the copy.
void foreseeChanges(RunPlan &plan, const QList<Finding> &findings)
{
    for (PlannedBatch &batch : plan.batches)
        for (const Finding &finding : findings)
            if (batch.kind == PlannedKind::Copy && finding.severity == Severity::Warning
                && !finding.column.isEmpty()
                && finding.table.compare(batch.targetTable, Qt::CaseInsensitive) == 0)
                batch.foreseenChanges << finding.column;
}

JobResult ended(RunOutcome outcome, JobResult result = {})
{
    result.outcome = outcome;
    return result;
}

// Cancelled while connecting or checking: nothing was deleted or copied.
JobResult endCancelledBeforeAnyChange(Operator &op, const QString &message, JobResult result = {})
{
    qCInfo(lcRun) << "cancelled before any change";
    op.setActivity({});
    op.showMessage(message);
    return ended(RunOutcome::Cancelled, std::move(result));
}

// Opens both connections as a job's first steps do; the job's end where it cannot go on: a
// failed login (the operator has been told) or a cancel, told with `cancelledMessage`.
std::optional<JobResult> openOrEnd(Operator &op, Connections &connections,
                                   const RunRequest &request, const QString &cancelledMessage)
{
    const std::optional<RunOutcome> failed = openConnections(op, connections, request);
    if (!failed)
        return std::nullopt;
    if (*failed == RunOutcome::Cancelled)
        return endCancelledBeforeAnyChange(op, cancelledMessage);
    return ended(*failed);
}

JobResult run(const RunRequest &request, Operator &op, Connections &connections,
              const Catalogue &catalogue)
{
    if (std::optional<JobResult> stopped = openOrEnd(op, connections, request, runCancelledMessage))
        return std::move(*stopped);

    logSessions(op, connections, request);

    JobResult result;
    op.setActivity(QStringLiteral("正在检查两个数据库"));
    readAndPlan(result, connections, catalogue, request, true);
    if (!hasErrors(result.findings))
        result.counts = countRows(connections.target(), result.plan);
    // A cancel makes the check's queries fail: those failures are the cancel, not findings.
    if (connections.cancelRequested())
        return endCancelledBeforeAnyChange(op, runCancelledMessage, std::move(result));
    op.setActivity({});
    if (hasErrors(result.findings)) {
        op.showMessage(QStringLiteral("导入前检查发现错误，导入没有开始，两个数据库都没有改动：\n")
                       + findingLines(result.findings));
        return ended(RunOutcome::Refused, std::move(result));
    }
    if (!op.confirm(QStringLiteral("警告"), runQuestion(request, connections, result)))
        return ended(RunOutcome::Declined, std::move(result));

    if (const std::optional<BackupStop> stopped = backUpTarget(op, connections, result.plan))
        return ended(*stopped == BackupStop::Cancelled ? RunOutcome::Cancelled
                                                       : RunOutcome::BackupFailed,
                     std::move(result));

    op.setStartEnabled(false);
    foreseeChanges(result.plan, result.findings);
    Execution execution(op, connections, result.plan, request);
    const auto endCancelled = [&] {
        // Rolled back: all of it, or with each table committing on its own the copy in flight,
        // the ones before it staying. The target is whole either way, so a new run may start at
        // once.
        qCInfo(lcRun) << "the run was cancelled";
        op.setActivity({});
        op.setStatus(QStringLiteral("导入已取消..."));
        execution.logEnd(QStringLiteral("已取消"));
        op.setStartEnabled(true);
        op.showMessage(runCancelledMessage + u'\n' + execution.targetStateText());
        return ended(RunOutcome::Cancelled, std::move(result));
    };
    try {
        execution.run();
    } catch (const ExecutionCancelled &) {
        return endCancelled();
    } catch (const std::exception &error) {
        // After a cancel, the failure is the cancel itself, whatever words the driver chose.
        if (connections.cancelRequested())
            return endCancelled();
        const auto *notConfirmed = dynamic_cast<const CopyNotConfirmed *>(&error);
        const QString message = notConfirmed ? notConfirmed->text
            : dynamic_cast<const TransactionLost *>(&error)
            ? QStringLiteral("出错:BS数据库上本次导入的事务已被服务器结束（例如触发器中的 COMMIT "
                             "或 ROLLBACK），导入已停止")
            : QStringLiteral("出错:") + db::failureText(error);
        qCWarning(lcRun).noquote() << "the copy failed:" << message;
        op.setActivity({});
        execution.logEnd(message);
        // Start stays disabled: a new run needs a restart, after the operator has seen what
        // went wrong (with each table committing on its own, the target is partly migrated).
        op.showMessage(message + u'\n' + execution.targetStateText());
        result.targetState = execution.failureOutcomeWords();
        return ended(RunOutcome::CopyFailed, std::move(result));
    }
    op.setActivity({});
    execution.logEnd(QStringLiteral("导入完成"));
    op.setStartEnabled(true);
    op.showMessage(QStringLiteral("导入完成"));
    return ended(RunOutcome::Finished, std::move(result));
}

JobResult check(const RunRequest &request, Operator &op, Connections &connections,
                const Catalogue &catalogue)
{
    const QString cancelled = QStringLiteral("检查已取消");
    if (std::optional<JobResult> stopped = openOrEnd(op, connections, request, cancelled))
        return std::move(*stopped);
    JobResult result;
    op.setActivity(QStringLiteral("正在检查两个数据库"));
    readAndPlan(result, connections, catalogue, request, true);
    if (connections.cancelRequested())
        return endCancelledBeforeAnyChange(op, cancelled, std::move(result));
    result.counts = countRows(connections.target(), result.plan);
    if (connections.cancelRequested())
        return endCancelledBeforeAnyChange(op, cancelled, std::move(result));
    op.setActivity({});
    Review report = checkReview(result.plan, result.findings);
    report.counts = result.counts;
    result.report = reviewText(report);
    op.showCheck(QStringLiteral("导入前检查"), report);
    const RunOutcome outcome
        = hasErrors(result.findings) ? RunOutcome::Refused : RunOutcome::Finished;
    return ended(outcome, std::move(result));
}

JobResult preview(const RunRequest &request, Operator &op, Connections &connections,
                  const Catalogue &catalogue)
{
    const QString cancelled = QStringLiteral("已取消");
    // The probe chooses a copy's column list: connect only when a requested category has one.
    if (!probesFor(catalogue, request.categories).isEmpty()) {
        if (std::optional<JobResult> stopped = openOrEnd(op, connections, request, cancelled))
            return std::move(*stopped);
    }
    JobResult result;
    try {
        op.setActivity(QStringLiteral("正在读取源数据库"));
        readAndPlan(result, connections, catalogue, request, false);
    } catch (const std::exception &error) {
        if (connections.cancelRequested())
            return endCancelledBeforeAnyChange(op, cancelled);
        result.failure = db::failureText(error);
        op.setActivity({});
        op.showMessage(QStringLiteral("出错:") + result.failure);
        return ended(RunOutcome::CopyFailed, std::move(result));
    }
    op.setActivity({});
    result.report = previewText(result.plan);
    op.showReport(QStringLiteral("将要执行的SQL"), result.report);
    return ended(RunOutcome::Finished, std::move(result));
}

} // namespace

QString cancellingStatus(bool commitEachTable)
{
    return commitEachTable ? QStringLiteral("正在取消，等待服务器回滚当前表...")
                           : QStringLiteral("正在取消，等待服务器回滚本次导入...");
}

RunRequest requestFrom(const Operator &op, const Catalogue &catalogue)
{
    RunRequest request {op.fieldText(Field::SqlAddress),
                        op.fieldText(Field::UserNo),
                        op.fieldText(Field::Password),
                        op.fieldText(Field::CsDbName),
                        op.fieldText(Field::BsDbName),
                        {},
                        op.isOptionTicked(RunOption::BackupTarget),
                        op.isOptionTicked(RunOption::CommitEachTable),
                        op.isOptionTicked(RunOption::VerifyCopies)};
    for (const Category &category : catalogue)
        if (op.isTicked(category.id))
            request.categories << category.id;
    return request;
}

JobResult runJob(JobKind kind, const RunRequest &request, Operator &op, Connections &connections,
                 const Catalogue &catalogue)
{
    switch (kind) {
    case JobKind::Run:
        return run(request, op, connections, catalogue);
    case JobKind::Check:
        return check(request, op, connections, catalogue);
    case JobKind::Preview:
        return preview(request, op, connections, catalogue);
    }
    Q_UNREACHABLE();
}

RunOutcome runMigration(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    return runJob(JobKind::Run, requestFrom(op, catalogue), op, connections, catalogue).outcome;
}

JobResult checkOnly(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    return runJob(JobKind::Check, requestFrom(op, catalogue), op, connections, catalogue);
}

JobResult previewRun(Operator &op, Connections &connections, const Catalogue &catalogue)
{
    return runJob(JobKind::Preview, requestFrom(op, catalogue), op, connections, catalogue);
}

} // namespace qkq
