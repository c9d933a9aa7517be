#pragma once

// The one error type of the database layer: what the driver and the server said about a failure.

#include <QString>

#include <stdexcept>

namespace qkq::db {

class Error : public std::runtime_error
{
public:
    Error(QString sqlState, int nativeError, QString message);

    // Five-character ODBC state, e.g. "42S02"; "HY000" when the driver gave none.
    const QString &sqlState() const { return sqlState_; }
    // The server's error number (e.g. 208 for an unknown object); 0 for driver-side failures.
    int nativeError() const { return nativeError_; }
    // The server's own text, without the driver's "[vendor][component]" prefixes.
    const QString &message() const { return message_; }

private:
    QString sqlState_;
    int nativeError_;
    QString message_;
};

// What the operator reads about a failure: the server's own text for an Error, the exception's
// words for anything else.
QString failureText(const std::exception &error);

// Removes the leading bracketed tags that ODBC drivers and managers put before a message.
QString stripDriverPrefixes(const QString &text);

} // namespace qkq::db
