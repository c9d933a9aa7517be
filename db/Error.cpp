#include "Error.h"

namespace qkq::db {

Error::Error(QString sqlState, int nativeError, QString message)
    : std::runtime_error(message.toStdString()), sqlState_(std::move(sqlState)),
      nativeError_(nativeError), message_(std::move(message))
{ }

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
