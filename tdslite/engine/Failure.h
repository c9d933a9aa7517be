#pragma once

// An error the engine raises while running a batch, with the server's number, text and the
// reach it has: the statement only, or the rest of the batch.

#include <stdexcept>
#include <string>

namespace tdslite::engine {

enum class FailureScope {
    Statement, // the statement is rolled back; the batch goes on
    Batch, // the batch stops; an open transaction stays open
    Transaction, // the batch stops and an open transaction is rolled back (failed conversions)
    Compile, // found before the batch ran: nothing of it runs
};

class Failure : public std::runtime_error
{
public:
    Failure(int number, const std::string &text, FailureScope scope = FailureScope::Statement,
            int severity = 16, int state = 1)
        : std::runtime_error(text), number_(number), scope_(scope), severity_(severity),
          state_(state)
    { }
    int number() const { return number_; }
    FailureScope scope() const { return scope_; }
    int severity() const { return severity_; }
    int state() const { return state_; }

private:
    int number_;
    FailureScope scope_;
    int severity_;
    int state_;
};

// The server's messages the engine raises in more than one place.
namespace errors {

inline Failure invalidObject(const std::string &name)
{
    return Failure(208, "Invalid object name '" + name + "'.", FailureScope::Batch);
}
inline Failure invalidColumn(const std::string &name)
{
    return Failure(207, "Invalid column name '" + name + "'.", FailureScope::Compile);
}
inline Failure cannotAlterDatabase(const std::string &name)
{
    return Failure(5011,
                   "User does not have permission to alter database '" + name
                       + "', the database does not exist, or the database is not in a state "
                         "that allows access checks.");
}
inline Failure notSupported(const std::string &construct)
{
    return Failure(40517, "'" + construct + "' is not supported by tdslite.", FailureScope::Batch);
}

} // namespace errors

} // namespace tdslite::engine
