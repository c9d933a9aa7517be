#include "CopyWorkload.h"

#include "migration/link/ConnectionString.h"
#include "migration/plan/CopyBatch.h"

#include <engine/DatabaseRegistry.h>
#include <server/Utf8.h>

#include <random>
#include <stdexcept>

namespace bench {
namespace {

std::string quoted(const QString &name)
{
    QString text = name;
    text.replace(u'"', QStringLiteral("\"\""));
    return '"' + text.toStdString() + '"';
}

// DELETE and INSERT…SELECT with the copy's columns and select items, in one transaction.
std::string directCopyText(const qkq::CopySpec &spec, const std::string &filter)
{
    std::string columns;
    std::string selects;
    for (const qkq::ColumnFeed &feed : spec.columns) {
        columns += (columns.empty() ? "" : ", ") + quoted(feed.target);
        selects += (selects.empty() ? "" : ", ")
            + (feed.select.isEmpty() ? quoted(feed.target) : feed.select.toStdString());
    }
    const std::string target = "main." + quoted(spec.targetTable);
    return "BEGIN; DELETE FROM " + target + "; INSERT INTO " + target + " (" + columns + ") SELECT "
        + selects + " FROM src." + quoted(spec.sourceTable) + (filter.empty() ? "" : " " + filter)
        + "; COMMIT";
}

// The server's one login gets a password made up for this run.
std::u16string freshPassword()
{
    std::random_device random;
    std::u16string password;
    for (int i = 0; i < 24; ++i)
        password += static_cast<char16_t>(u'a' + random() % 26);
    return password;
}

} // namespace

CopyWorkload::CopyWorkload(CopyCase copyCase) : case_(std::move(copyCase))
{
    batch_ = qkq::copyBatch(case_.spec, QString::fromStdString(case_.sourceDatabase));
    for (const QString &statement : batch_.statements)
        engineStatements_.push_back(statement.toStdU16String());
    directCopy_ = directCopyText(case_.spec, case_.directFilter);
}

CopyWorkload::~CopyWorkload() = default;

void CopyWorkload::prepare()
{
    if (target_)
        return;
    if (engine_)
        throw std::runtime_error("the workload's setup failed in an earlier benchmark");
    const std::filesystem::path engineData = scratch_.path() / "engine";
    engine_ = std::make_unique<tdslite::engine::Engine>(engineData);
    {
        EngineClient master(*engine_, u"master");
        for (const std::u16string &batch : case_.setupBatches)
            master.run(batch);
    }

    // Copied while no session is open, so the files hold every committed change.
    const std::filesystem::path directData = scratch_.path() / "direct";
    std::filesystem::create_directories(directData);
    auto copyOf = [&](const std::string &database) {
        const std::string file = tdslite::engine::DatabaseRegistry::fileNameFor(database);
        std::filesystem::copy_file(engineData / file, directData / file);
        return directData / file;
    };
    const std::filesystem::path directSource = copyOf(case_.sourceDatabase);
    const std::filesystem::path directTarget = copyOf(case_.targetDatabase);
    direct_ = std::make_unique<DirectSqlite>(directTarget, directSource);
    target_ = std::make_unique<EngineClient>(*engine_,
                                             tdslite::server::utf8ToUtf16(case_.targetDatabase));

    // One untimed copy each way, so that every timed copy, whichever path it takes, first
    // empties a full table.
    copyThroughEngine();
    copyDirectly();
}

std::uint64_t CopyWorkload::copyThroughEngine()
{
    target_->run(u"BEGIN TRANSACTION");
    std::uint64_t inserted = 0;
    // The insert is the last statement of the batch that reports a count.
    for (const std::u16string &statement : engineStatements_) {
        if (const auto count = target_->run(statement))
            inserted = *count;
    }
    target_->run(u"COMMIT TRANSACTION");
    return inserted;
}

void CopyWorkload::prepareWire()
{
    prepare();
    if (wire_)
        return;
    const std::u16string password = freshPassword();
    server_ = std::make_unique<tdslite::Server>(*engine_, tdslite::ServerOptions {u"sa", password});
    const std::uint16_t port = server_->start();
    qkq::ConnectionFields fields;
    fields.sqlAddress = QStringLiteral("127.0.0.1,") + QString::number(port);
    fields.userNo = QStringLiteral("sa");
    fields.password = QString::fromStdU16String(password);
    fields.database = QString::fromStdString(case_.targetDatabase);
    const qkq::db::ClientSettings settings;
    auto connection = std::make_unique<qkq::db::Connection>();
    connection->open(qkq::odbcConnectionString(settings, fields), settings.loginTimeoutSeconds);
    wire_ = std::move(connection);
}

void CopyWorkload::copyThroughWire()
{
    qkq::db::runBatch(*wire_, batch_);
}

std::int64_t CopyWorkload::copyDirectly()
{
    direct_->execute(directCopy_);
    return direct_->changes();
}

std::int64_t CopyWorkload::engineTargetRows()
{
    return target_->scalar(u"select count(*) from " + case_.spec.targetTable.toStdU16String());
}

std::int64_t CopyWorkload::directTargetRows()
{
    return direct_->scalar("SELECT count(*) FROM main." + quoted(case_.spec.targetTable));
}

} // namespace bench
