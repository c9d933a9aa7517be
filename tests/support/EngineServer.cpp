/*
 * Runs tdslite in-process over its engine, with databases in a temporary directory, and lets tests
 * run batches straight on that engine. Each call opens a new session on the named database and
 * runs the batch into a CollectingSink. Either a thrown SqlError or an error message of severity
 * above 10 becomes an EngineError. rows and rowCount read the sink's first result set, each row's
 * values turned into text and joined by '|'.
 */
#include "EngineServer.h"

#include <engine/Engine.h>
#include <server/Server.h>

#include <QByteArray>

#include <variant>

namespace qkq::testing_support {
namespace {

// Picks the text by the value's alternative. Binary becomes lowercase hex; e.g. bytes 0x0A 0xFF
// give "0aff". Any type not listed falls to the last branch and is read as days and milliseconds,
// e.g. "3d500ms".
QString valueText(const tdslite::Value &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, tdslite::DecimalText>)
                return QString::fromStdString(v.text);
            else if constexpr (std::is_same_v<T, std::u16string>)
                return QString::fromStdU16String(v);
            else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
                return QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()))
                        .toHex());
            else
                return QStringLiteral("%1d%2ms").arg(v.days).arg(v.milliseconds);
        },
        value);
}

// Keeps the rows of the first result and the first error of a batch.
class CollectingSink final : public tdslite::ResultSink
{
public:
    void message(const tdslite::ServerMessage &message) override
    {
        // Messages of severity 10 or below are informational and ignored. Only the first error's
        // text is kept.
        if (message.severity > 10 && error.isEmpty())
            error = QString::fromStdU16String(message.text);
    }
    void beginResult(const std::vector<tdslite::ColumnInfo> &) override { ++results; }
    void row(const std::vector<tdslite::Value> &values) override
    {
        // results counts beginResult calls, so only the first result set's rows are kept; later
        // sets in the batch are dropped.
        if (results != 1)
            return;
        QStringList fields;
        for (const tdslite::Value &value : values)
            fields << valueText(value);
        rows << fields.join(u'|');
    }
    void statementDone(std::optional<std::uint64_t>, bool) override { }
    void databaseChanged(const std::u16string &, const std::u16string &) override { }
    void transactionChanged(tdslite::TransactionEvent, std::uint64_t) override { }
    // Never asks to cancel, so every batch runs to its end.
    bool cancelRequested() override { return false; }

    int results = 0;
    QStringList rows;
    QString error;
};

CollectingSink runOnEngine(tdslite::Backend &engine, const QString &database, const QString &batch)
{
    CollectingSink sink;
    try {
        // The session is local to the try block and ends with it.
        auto session = engine.openSession(database.toStdU16String());
        session->executeBatch(batch.toStdU16String(), sink);
    } catch (const tdslite::SqlError &error) {
        throw EngineError(QString::fromStdU16String(error.message().text).toStdString());
    }
    // An error that arrives only as a message does not throw, so it is checked after the batch.
    if (!sink.error.isEmpty())
        throw EngineError(sink.error.toStdString());
    return sink;
}

} // namespace

EngineServer::EngineServer(QString password) : password_(std::move(password))
{
    // Without a valid directory the engine has nowhere for its files, so construction fails before
    // anything starts.
    if (!directory_.isValid())
        throw std::runtime_error("no temporary directory for the test databases");
    engine_ = std::make_unique<tdslite::engine::Engine>(
        std::filesystem::path(directory_.path().toStdString()));
    server_ = std::make_unique<tdslite::Server>(
        *engine_, tdslite::ServerOptions {u"sa", password_.toStdU16String()});
    // start returns the port the server listens on.
    port_ = server_->start();
}

EngineServer::~EngineServer()
{
    // Members are destroyed in reverse order (server, then engine, then directory), and the server
    // is stopped before any of that.
    server_->stop();
}

QString EngineServer::address() const
{
    return QStringLiteral("127.0.0.1,%1").arg(port_);
}

void EngineServer::execute(const QString &database, const QString &batch)
{
    runOnEngine(*engine_, database, batch);
}

QStringList EngineServer::rows(const QString &database, const QString &query)
{
    return runOnEngine(*engine_, database, query).rows;
}

qint64 EngineServer::rowCount(const QString &database, const QString &table)
{
    // The table name goes into the query exactly as given.
    const QStringList result = rows(database, QStringLiteral("select count(*) from ") + table);
    // A count must give exactly one row; any other number of rows is an error.
    if (result.size() != 1)
        throw EngineError("a count returned no row");
    return result.first().toLongLong();
}

} // namespace qkq::testing_support
