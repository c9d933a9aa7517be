#include "BareCopies.h"

#include "DemoServer.h"

#include "migration/catalogue/StandardCatalogue.h"
#include "migration/link/ConnectionString.h"
#include "migration/plan/RunPlan.h"

#include <fstream>

namespace bench {
namespace {

void onTarget(std::ofstream &file, const QString &statement)
{
    const QByteArray text = statement.toUtf8();
    file.put('T');
    file.write(text.constData(), text.size());
    file.put('\0');
}

} // namespace

void writeBareCopies(const std::filesystem::path &path, const std::string &sourceDatabase,
                     const std::string &targetDatabase)
{
    const qkq::Catalogue &catalogue = qkq::standardCatalogue();
    qkq::RunRequest request;
    request.csDbName = QString::fromStdString(sourceDatabase);
    request.bsDbName = QString::fromStdString(targetDatabase);
    for (const qkq::Category &category : catalogue)
        request.categories << category.id;
    const qkq::RunPlan plan = qkq::planRun(catalogue, request, {});

    std::ofstream file(path, std::ios::binary);
    onTarget(file, QStringLiteral("BEGIN TRANSACTION"));
    for (const qkq::PlannedBatch &batch : plan.batches)
        if (batch.kind == qkq::PlannedKind::Copy)
            for (const QString &statement : batch.statements)
                onTarget(file, statement);
    onTarget(file, QStringLiteral("COMMIT TRANSACTION"));
}

std::string odbcString(std::uint16_t port, const std::string &database)
{
    const qkq::ConnectionFields fields {
        QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
        QString::fromStdU16String(kDemoPassword), QString::fromStdString(database)};
    return qkq::odbcConnectionString(qkq::db::ClientSettings {}, fields).toStdString();
}

} // namespace bench
