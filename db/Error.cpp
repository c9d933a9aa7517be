#include "Error.h"

namespace qkq::db {
namespace {

std::size_t primaryIndex(const std::vector<Diagnostic> &records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (isFailure(records[i]))
            return i;
    }
    return 0;
}

std::vector<Diagnostic> orFallback(std::vector<Diagnostic> records, const QString &fallback)
{
    if (records.empty())
        records.push_back({QStringLiteral("HY000"), 0, fallback});
    return records;
}

} // namespace

bool isFailure(const Diagnostic &diagnostic)
{
    return !diagnostic.sqlState.startsWith(u"01") && !diagnostic.sqlState.startsWith(u"00");
}

Error::Error(QString sqlState, int nativeError, QString message)
    : Error({{std::move(sqlState), nativeError, std::move(message)}}, QString())
{ }

Error::Error(std::vector<Diagnostic> records, const QString &fallback)
    : Error(orFallback(std::move(records), fallback))
{ }

Error::Error(std::vector<Diagnostic> records)
    : std::runtime_error(records.at(primaryIndex(records)).message.toStdString()),
      records_(std::move(records)), primary_(primaryIndex(records_))
{ }

QStringList Error::recordLines() const
{
    QStringList lines;
    for (const Diagnostic &record : records_)
        lines << QStringLiteral("[%1] (%2) %3")
                     .arg(record.sqlState)
                     .arg(record.nativeError)
                     .arg(record.message);
    return lines;
}

QString failureText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const Error *>(&error))
        return dbError->message();
    return QString::fromLocal8Bit(error.what());
}

QString stripDriverPrefixes(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u'[') {
        const qsizetype close = text.indexOf(u']', start);
        if (close < 0)
            break;
        start = close + 1;
    }
    return text.mid(start).trimmed();
}

} // namespace qkq::db
