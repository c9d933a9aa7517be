#pragma once

// A batch that cannot be parsed: carries SQL Server's error number and text.

#include <stdexcept>
#include <string>

namespace tdslite::sql {

class SyntaxError : public std::runtime_error
{
public:
    SyntaxError(int number, const std::string &text, int line, int state = 1)
        : std::runtime_error(text), number_(number), line_(line), state_(state)
    { }
    int number() const { return number_; }
    int line() const { return line_; }
    int state() const { return state_; }

private:
    int number_;
    int line_;
    int state_;
};

} // namespace tdslite::sql
