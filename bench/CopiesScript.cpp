#include "CopiesScript.h"

#include "BareClientScript.h"
#include "DemoServer.h"

#include "migration/catalogue/StandardCatalogue.h"
#include "migration/plan/RunPlan.h"

#include <QString>

namespace bench {

void writeCopiesScript(const std::filesystem::path &path, std::uint16_t port)
{
    const qkq::Catalogue &catalogue = qkq::standardCatalogue();
    qkq::RunRequest request;
    request.csDbName = QString::fromStdString(bench::kDemoSource);
    for (const qkq::Category &category : catalogue)
        request.categories << category.id;
    const qkq::RunPlan plan = qkq::planRun(catalogue, request, {});
    bench::BareClientScript script(path);
    const int target = script.connect(
        bench::demoOdbcString(port, QString::fromStdString(bench::kDemoTarget).toStdU16String()));
    auto send = [&](const QString &statement) { script.send(target, statement.toStdString()); };
    for (const qkq::PlannedBatch &batch : plan.batches)
        if (batch.kind == qkq::PlannedKind::Schema) {
            send(QStringLiteral("BEGIN TRANSACTION"));
            for (const QString &statement : batch.statements)
                send(statement);
            send(QStringLiteral("COMMIT TRANSACTION"));
        }
    send(QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION"));
    for (const qkq::PlannedBatch &batch : plan.batches)
        if (batch.kind == qkq::PlannedKind::Copy)
            for (const QString &statement : batch.statements)
                send(statement);
    send(QStringLiteral("COMMIT TRANSACTION"));
}

} // namespace bench
