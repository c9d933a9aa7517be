#include "FakeLink.h"

#include "db/ClientSettings.h"
#include "db/Error.h"

namespace qkq::testing_support {

void FakeLink::open(const ConnectionTexts &texts)
{
    opens << texts;
    cancelled_ = false;
    if (failOpen)
        throw db::Error(QStringLiteral("28000"), 18456,
                        QStringLiteral("Login failed for user 'sa'."));
    open_ = true;
}

void FakeLink::close()
{
    ++closes;
    open_ = false;
}

QString FakeLink::connectionString() const
{
    return opens.isEmpty() ? QString() : opens.last().classic;
}

QList<db::RowCount> FakeLink::runBatch(const db::Batch &batch)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    batches << batch;
    if (duringBatch)
        duringBatch();
    if (cancelled_)
        throw db::Error(QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled"));
    if (failBatch && *failBatch == batches.size() - 1)
        throw db::Error(QStringLiteral("42S02"), 208,
                        QStringLiteral("Invalid object name 'Nope'."));
    QList<db::RowCount> counts = rowCounts;
    counts.resize(batch.statements.size());
    return counts;
}

qint64 FakeLink::queryInteger(const QString &query)
{
    integerQueries << query;
    return tableRows;
}

void FakeLink::cancel()
{
    ++cancels;
    cancelled_ = true;
}

qint64 FakeLink::countRows(const QString &query)
{
    queries << query;
    return probeRows;
}

FakeConnections fakeConnections(bool sourceOpens, bool targetOpens)
{
    auto source = std::make_unique<FakeLink>();
    auto target = std::make_unique<FakeLink>();
    source->failOpen = !sourceOpens;
    target->failOpen = !targetOpens;
    FakeConnections fake;
    fake.source = source.get();
    fake.target = target.get();
    fake.connections = std::make_unique<Connections>(db::ClientSettings {}, std::move(source),
                                                     std::move(target));
    return fake;
}

} // namespace qkq::testing_support
