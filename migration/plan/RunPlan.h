#pragma once

// The plan of a run: every batch it sends, in order, made once from the catalogue, the request
// and the source probe's answer. The run executes it, the check checks it and the preview prints
// it; nothing read later changes it.

#include "BackupStatement.h"
#include "RunRequest.h"
#include "db/Batch.h"
#include "migration/catalogue/Category.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

namespace qkq {

enum class PlannedKind {
    Probe, // read-only, on the source; answered before the plan was made, never sent again
    Schema, // fixed statements on the target
    Copy, // empties a target table and refills it from the source
};

struct PlannedBatch
{
    const Category *category = nullptr;
    PlannedKind kind = PlannedKind::Copy;
    QString statusText; // shown once the batch has run; empty for none
    QString targetTable; // Copy only
    // Each statement travels to the server as one command: the probe's on the source connection,
    // every other on the target, one batch in one transaction.
    QStringList statements;
    // The table whose IDENTITY_INSERT the batch switches on; empty when it switches none.
    QString identityTable;
    // Copy only: counts the target table once the copy has committed (read-only), so that rows
    // a trigger added or removed show.
    QString rowCountQuery;
    const SchemaBatch *schema = nullptr; // Schema only
    const Copy *copy = nullptr; // Copy only
    const CopySpec *spec = nullptr; // Copy only: the column list the probe's answer chose
    // Copy only: target columns whose values the check warned the copy may change, which the
    // operator confirmed; the comparison counts such changes there instead of refusing them.
    QStringList foreseenChanges;

    db::Batch batch() const { return {statements, identityTable}; }
};

// How the copies commit: what a failure keeps, and how much log the target must hold at once.
enum class CommitMode {
    WholeRun, // one transaction: the copies commit together after the last
    EachTable, // 每表单独提交: each copy commits on its own
};

struct RunPlan
{
    QString sourceDatabase;
    QString targetDatabase;
    QList<CategoryId> categories; // those whose batches the plan holds, in catalogue order
    QList<PlannedBatch> batches; // the probes first, then every category's steps in order
    std::optional<bool> probeFound; // the last probe's answer; empty when none ran
    CommitMode commitMode = CommitMode::WholeRun;
    // Sent before the first batch that changes the target, on its own and outside any
    // transaction (the server refuses BACKUP inside one); empty when the request asks for no
    // backup or the plan changes nothing.
    std::optional<BackupStatement> backup;

    // The batches that change the target: all but the probes.
    int changingBatchCount() const;
    // The tables the copies read, and those they write, each once, in the order the plan first
    // names them.
    QStringList copiedSourceTables() const;
    QStringList copiedTargetTables() const;
};

// Each source probe's answer, by its query text.
using ProbeAnswers = QMap<QString, bool>;

// The probes the requested categories need answered before their plan can be made.
QList<SourceProbe> probesFor(const Catalogue &catalogue, const QList<CategoryId> &categories);

// A probe without an answer counts as having found nothing. `now` dates the backup's file name.
RunPlan planRun(const Catalogue &catalogue, const RunRequest &request, const ProbeAnswers &answers,
                const QDateTime &now = QDateTime::currentDateTime());

// The columns one form of a probe-dependent copy has and the other has not, e.g. "HasSend".
QStringList columnsOnlyWhenProbeFound(const Copy &copy);

} // namespace qkq
