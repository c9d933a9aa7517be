/*
 * A fake database link that records each call and answers from fields a test sets, plus a builder
 * of catalogue rows that make the check before a run find nothing. runBatch, runAlone, runToTheEnd
 * and queryRows throw when the link is not open. runBatch and queryRows record the call, then run
 * an optional hook, then throw the cancel error if cancel was called; a hook that cancels
 * therefore acts as the operator stopping mid-call. fakeConnections pairs two such links in a
 * Connections and keeps raw pointers to them.
 */
#include "FakeLink.h"

#include "db/ClientSettings.h"
#include "db/Error.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/SqlFragment.h"

#include <QMap>

namespace qkq::testing_support {

void FakeLink::open(const ConnectionTexts &texts)
{
    // The texts are recorded even when the open then fails, and each new open clears an earlier
    // cancel.
    opens << texts;
    cancelled_ = false;
    if (failOpen)
        throw db::Error(QStringLiteral("28000"), 18456,
                        QStringLiteral("Login failed for user 'sa'."));
    open_ = true;
    // The hook runs after open_ is set, so it sees an open link.
    if (duringOpen)
        duringOpen();
}

void FakeLink::close()
{
    ++closes;
    open_ = false;
}

QList<db::RowCount> FakeLink::runBatch(const db::Batch &batch)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    batches << batch;
    // The batch is recorded before the hook and the failure checks, so batches also counts calls
    // that throw.
    if (duringBatch)
        duringBatch();
    if (cancelled_)
        throw db::Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
    // failBatch is zero-based over the calls so far: with failBatch 1, the first call succeeds and
    // the second throws, because batches.size() is then 2.
    if (failBatch && *failBatch == batches.size() - 1)
        throw db::Error(QStringLiteral("42S02"), 208,
                        QStringLiteral("Invalid object name 'Nope'."));
    QList<db::RowCount> counts = rowCounts;
    // Pads with default counts or cuts to the batch's statement count; e.g. three rowCounts and a
    // two-statement batch give the first two.
    counts.resize(batch.statements.size());
    return counts;
}

qint64 FakeLink::queryInteger(const QString &query)
{
    integerQueries << query;
    return tableRows;
}

void FakeLink::runAlone(const QString &statement,
                        const std::function<void(const db::Diagnostic &)> &)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    statementsAlone << statement;
    if (cancelled_)
        throw db::Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
}

QList<QStringList> FakeLink::runToTheEnd(const QString &statement)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    // Stores how many runBatch calls came before, so a test can place the statement among the
    // batches.
    toTheEnd << std::pair(batches.size(), statement);
    // Ending is checked before beginning, so a statement naming ROLLBACK or COMMIT always clears
    // the count.
    if (statement.contains(QLatin1String("ROLLBACK")) || statement.contains(QLatin1String("COMMIT")))
        tranCount_ = 0;
    else if (statement.contains(QLatin1String("BEGIN TRANSACTION"))) {
        tranCount_ = 1;
        ++transactionNumber_;
    }
    const QString tranCount = QString::number(tranCount_);
    if (statement.contains(QLatin1String("CURRENT_TRANSACTION_ID()"))) {
        // Inside a transaction the number stays; outside one, each query takes a new number. Trace
        // from zero: BEGIN sets it to 1, a query inside answers "1","1", COMMIT clears the count,
        // and the next query answers "2","0".
        const qint64 number = tranCount_ > 0 ? transactionNumber_ : ++transactionNumber_;
        return {{QString::number(number), tranCount}};
    }
    if (statement.contains(QLatin1String("SELECT @@TRANCOUNT")))
        return {{tranCount}};
    return {};
}

void FakeLink::cancel()
{
    ++cancels;
    cancelled_ = true;
}

bool FakeLink::hasRows(const QString &query)
{
    queries << query;
    // A query has rows exactly when probeRows is positive.
    return probeRows > 0;
}

QList<QStringList> FakeLink::queryRows(const QString &query)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    // The two permission queries are answered before recording, hooks or the cancel check, so
    // catalogueQueries holds only the others.
    if (query.contains(QStringLiteral("N'BACKUP DATABASE'")))
        return {{backupRight}};
    if (query.contains(QStringLiteral("IS_SRVROLEMEMBER")))
        return {{reseedRight}};
    catalogueQueries << query;
    if (duringQuery)
        duringQuery();
    if (cancelled_)
        throw db::Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
    // The check's other queries (indexes, collations, the data's counts) find nothing.
    return query.contains(QStringLiteral("HAS_PERMS_BY_NAME")) ? catalogueRows
                                                               : QList<QStringList> {};
}

QList<QStringList> describeCatalogue(const Catalogue &catalogue)
{
    // table -> columns in order, and the identity column where there is one
    QMap<QString, QStringList> columns;
    QMap<QString, QString> identities;
    const auto addColumn = [&](const QString &table, const QString &column) {
        // The match ignores case, so a column named in different case by two steps appears once,
        // in the order first seen.
        if (!columns[table].contains(column, Qt::CaseInsensitive))
            columns[table] << column;
    };
    const auto addSpec = [&](const CopySpec &spec) {
        for (const ColumnFeed &feed : spec.columns) {
            addColumn(spec.targetTable, feed.target);
            // A feed with no select reads the column named like its target from the source.
            for (const QString &read :
                 readFragment(feed.select.isEmpty() ? feed.target : feed.select).columns)
                addColumn(spec.sourceTable, read);
        }
        for (const QString &read : readFragment(spec.filter).columns)
            addColumn(spec.sourceTable, read);
        // The identity column is the first column of an identity copy's target.
        if (spec.shape == CopyShape::Identity && !spec.columns.isEmpty())
            identities[spec.targetTable] = spec.columns.first().target;
    };
    for (const Category &category : catalogue)
        for (const CopyStep &step : category.steps)
            if (const auto *copy = std::get_if<Copy>(&step.action)) {
                addSpec(copy->spec);
                // The copy used when the probe finds rows names tables too, so its columns are
                // described as well.
                if (copy->whenProbeFound)
                    addSpec(*copy->whenProbeFound);
            }

    const QString yes = QStringLiteral("1");
    const QString no = QStringLiteral("0");
    QList<QStringList> rows;
    // QMap iterates in key order, so rows come out sorted by table name.
    for (auto table = columns.cbegin(); table != columns.cend(); ++table)
        for (const QString &column : table.value()) {
            // An identity column differs from the others only in its type, its size and the two
            // flags that follow.
            const bool identity = identities.value(table.key()) == column;
            rows << QStringList {table.key(),
                                 column,
                                 identity ? QStringLiteral("int") : QStringLiteral("nvarchar"),
                                 identity ? QStringLiteral("4") : QStringLiteral("200"),
                                 identity ? no : yes,
                                 identity ? yes : no,
                                 no,
                                 no,
                                 yes,
                                 yes,
                                 yes,
                                 yes};
        }
    return rows;
}

FakeConnections fakeConnections(bool sourceOpens, bool targetOpens)
{
    auto source = std::make_unique<FakeLink>();
    auto target = std::make_unique<FakeLink>();
    source->failOpen = !sourceOpens;
    target->failOpen = !targetOpens;
    FakeConnections fake;
    // Both links get the same rows for the standard catalogue.
    source->catalogueRows = target->catalogueRows = describeCatalogue(standardCatalogue());
    // The pointers are taken before the move, so they stay valid while Connections owns the links.
    fake.source = source.get();
    fake.target = target.get();
    fake.connections = std::make_unique<Connections>(db::ClientSettings {}, std::move(source),
                                                     std::move(target));
    return fake;
}

} // namespace qkq::testing_support
