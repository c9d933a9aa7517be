#pragma once

// The one error type of the database layer: what the driver and the server said about a failure.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace qkq::db {

// One diagnostic record of an ODBC call, as SQLGetDiagRec returns it.
struct Diagnostic
{
    QString sqlState;
    int nativeError = 0;
    QString message;

    friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

// True when a record reports a failure rather than a warning or an informational message
// (states of class 01 are warnings; PRINT and severity ≤ 10 messages arrive as 01000).
bool isFailure(const Diagnostic &diagnostic);

class Error : public std::runtime_error
{
public:
    Error(QString sqlState, int nativeError, QString message);
    // Every record of one failed call, in the driver's order, texts without the driver's
    // prefixes. The first failure record (else the first record) is the one the accessors
    // below describe. An empty list gives HY000 with the fallback text.
    Error(std::vector<Diagnostic> records, const QString &fallback);

    // Five-character ODBC state, e.g. "42S02"; "HY000" when the driver gave none.
    const QString &sqlState() const { return primary().sqlState; }
    // The server's error number (e.g. 208 for an unknown object); 0 for driver-side failures.
    int nativeError() const { return primary().nativeError; }
    // The server's own text, without the driver's "[vendor][component]" prefixes.
    const QString &message() const { return primary().message; }

    // Every record, in the driver's order (SQL Server sends 4060 and then 18456 for one
    // failed login).
    const std::vector<Diagnostic> &records() const { return records_; }
    // One line per record: "[28000] (18456) Login failed for user 'sa'."
    QStringList recordLines() const;

private:
    // records must not be empty.
    explicit Error(std::vector<Diagnostic> records);
    const Diagnostic &primary() const { return records_[primary_]; }

    std::vector<Diagnostic> records_;
    std::size_t primary_ = 0;
};

// What the operator reads about a failure: the server's own text for an Error, the exception's
// words for anything else.
QString failureText(const std::exception &error);

// Removes the leading bracketed tags that ODBC drivers and managers put before a message.
QString stripDriverPrefixes(const QString &text);

} // namespace qkq::db
