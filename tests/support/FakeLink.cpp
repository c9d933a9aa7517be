#include "FakeLink.h"

#include "db/ClientSettings.h"
#include "db/Error.h"

namespace qkq::testing_support {

void FakeLink::open(const ConnectionTexts &texts)
{
    opens << texts;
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

void FakeLink::runBatch(const db::Batch &batch)
{
    if (!open_)
        throw db::Error(QStringLiteral("08003"), 0, QStringLiteral("not open"));
    if (failBatch && *failBatch == batches.size()) {
        batches << batch;
        throw db::Error(QStringLiteral("42S02"), 208,
                        QStringLiteral("Invalid object name 'Nope'."));
    }
    batches << batch;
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
