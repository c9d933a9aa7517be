#include "Error.h"

namespace qkq::db {

Error::Error(QString sqlState, int nativeError, QString message)
    : std::runtime_error(message.toStdString()), sqlState_(std::move(sqlState)),
      nativeError_(nativeError), message_(std::move(message))
{ }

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
