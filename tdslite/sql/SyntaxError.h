#pragma once

// A batch that cannot be parsed: carries SQL Server's error number and text.

#include <stdexcept>
#include <string>

namespace tdslite::sql {

class SyntaxError : public std::runtime_error
{
public:
    SyntaxError(int number, const std::string &text, int line)
        : std::runtime_error(text), number_(number), line_(line)
    { }
    int number() const { return number_; }
    int line() const { return line_; }

private:
    int number_;
    int line_;
};

} // namespace tdslite::sql
