/*
 * Runs tdslite in-process over a scripted backend, which answers a batch by its exact text or by a
 * fragment it contains, and records every batch it receives. answerCatalogueQuery and
 * answerTransactions register replies for the queries sent by the run's check and by its
 * transaction handling. batches returns the received batches as QStrings.
 */
#include "ScriptedServer.h"

#include "FakeLink.h"

#include <QStringList>

namespace qkq::testing_support {

ScriptedServer::ScriptedServer(QString password) : password_(std::move(password))
{
    server_ = std::make_unique<tdslite::Server>(backend_,
                                                tdslite::ServerOptions {u"sa", toU16(password_)});
    port_ = server_->start();
}

ScriptedServer::~ScriptedServer()
{
    server_->stop();
}

QString ScriptedServer::odbcString(const QString &database) const
{
    // Uses the password the server was built with; the overload takes another, e.g. for a login
    // that should fail.
    return odbcString(database, password_);
}

QString ScriptedServer::odbcString(const QString &database, const QString &password) const
{
    return localOdbcString(port_, QStringLiteral("sa"), password, database);
}

void ScriptedServer::answerCatalogueQuery(const Catalogue &catalogue)
{
    const QList<QStringList> described = describeCatalogue(catalogue);
    std::vector<tdslite::ColumnInfo> columns;
    // One nvarchar(128) column per field of the first described row, named c0, c1 and so on; when
    // nothing is described there are no columns.
    for (int i = 0; !described.isEmpty() && i < described.first().size(); ++i)
        columns.push_back({u"c" + toU16(QString::number(i)), {tdslite::TypeId::NVarChar, 128}});
    std::vector<std::vector<tdslite::Value>> rows;
    for (const QStringList &row : described) {
        std::vector<tdslite::Value> values;
        for (const QString &value : row)
            values.emplace_back(toU16(value));
        rows.push_back(std::move(values));
    }
    // Matched by a fragment of the catalogue query rather than its whole text.
    backend_.onBatchContaining(
        u"QUOTENAME(t.name), N'OBJECT'",
        {tdslite::scripted::Reply::rows(std::move(columns), std::move(rows))});
    // The login may put identity values back.
    backend_.onBatchContaining(
        u"IS_SRVROLEMEMBER",
        {tdslite::scripted::Reply::rows({{u"c0", {tdslite::TypeId::Int, 4}}},
                                        {{tdslite::Value(std::int64_t(1))}})});
    // The look around the databases: the login sees every session, no other program uses them
    // (either sessions view), the tables hold no page and the log has a megabyte free.
    using tdslite::scripted::Reply;
    const auto number = [](const char16_t *name) {
        return tdslite::ColumnInfo {name, {tdslite::TypeId::BigInt}};
    };
    backend_.onBatchContaining(u"N'VIEW SERVER STATE'",
                               {Reply::rows({number(u"c0")}, {{std::int64_t {1}}})});
    // Both session views answer with no rows.
    for (const char16_t *view : {u"sys.dm_exec_sessions", u"sys.sysprocesses"})
        backend_.onBatchContaining(view, {Reply::rows({number(u"c0")}, {})});
    backend_.onBatchContaining(
        u"SELECT DB_ID(",
        {Reply::rows({number(u"c0"), number(u"c1")}, {{std::int64_t {5}, std::int64_t {6}}})});
    backend_.onBatchContaining(u"sys.allocation_units",
                               {Reply::rows({number(u"c0")}, {{std::int64_t {0}}})});
    backend_.onBatchContaining(
        u"FILEPROPERTY",
        {Reply::rows({number(u"c0"), number(u"c1"), number(u"c2"), number(u"c3"), number(u"c4")},
                     {{std::int64_t {2}, std::int64_t {128}, std::int64_t {-1},
                       std::int64_t {10}, std::int64_t {0}}})});
    // The check's other catalogue queries (unique indexes, collations, triggers, constraints)
    // find none.
    backend_.onBatchContaining(
        u"sys.tables",
        {tdslite::scripted::Reply::rows({{u"c0", {tdslite::TypeId::NVarChar, 128}}}, {})});
}

void ScriptedServer::answerTransactions()
{
    using tdslite::TransactionEvent;
    using tdslite::scripted::Reply;
    // Both spellings of a begin are matched by exact text, and each reply reports the transaction
    // event to the client.
    for (const char16_t *begin : {u"BEGIN TRANSACTION", u"SET XACT_ABORT ON; BEGIN TRANSACTION"})
        backend_.onBatch(begin, {Reply::transaction(TransactionEvent::Began)});
    backend_.onBatch(u"COMMIT TRANSACTION", {Reply::transaction(TransactionEvent::Committed)});
    for (const char16_t *rollback :
         {u"ROLLBACK TRANSACTION", u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"})
        backend_.onBatch(rollback, {Reply::transaction(TransactionEvent::RolledBack)});
    // Turning XACT_ABORT off just completes, with no result.
    backend_.onBatch(u"SET XACT_ABORT OFF", {Reply::done()});
    // The run's transaction as a server from 2016 on numbers it: the same number while it lasts.
    backend_.onBatchContaining(
        u"CURRENT_TRANSACTION_ID()",
        {Reply::rows({{u"c0", {tdslite::TypeId::NVarChar, 20}}, {u"c1", {tdslite::TypeId::Int, 4}}},
                     {{tdslite::Value(std::u16string(u"7")), tdslite::Value(std::int64_t(1))}})});
    // Identity-column queries get an empty result with one nvarchar column.
    backend_.onBatchContaining(
        u"sys.identity_columns",
        {Reply::rows({{u"c0", {tdslite::TypeId::NVarChar, 40}}}, {})});
}

QStringList ScriptedServer::batches() const
{
    QStringList out;
    // Converted from UTF-16, in the order the batches arrived.
    for (const std::u16string &batch : backend_.batches())
        out << fromU16(batch);
    return out;
}

} // namespace qkq::testing_support
