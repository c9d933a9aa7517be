#pragma once

// A driver's or a server's text may quote the connection string it was given, or the password
// alone. Such a text loses the password in two places:
//
//   - where it quotes a connection string's PWD= or PASSWORD= (any case, spaces around '='),
//     the whole value: braced, read both with "}}" as an escaped '}' and up to "};", or
//     unbraced, up to ';' or the end of the line;
//   - elsewhere, only where the password stands as a whole token of at least four characters:
//     bounded on each side by the text's start or end or by a character that is neither a
//     letter, a digit nor '_' ('_' joins words in the names a server quotes, as in CS_2024).
//
// A shorter password, or one inside a longer word, is left as it stands: starring it would mar
// every number or name that holds it ("(18456)" with the password "1") and would show the reader
// where the password stands in the text (the login "sa" starred gives away the password "sa").
// The tool's own texts hold no password and are never scrubbed: a row count equal to the password
// stays as it is.

#include "Error.h"

#include <QString>

namespace qkq::db {

// Scrubs the password one connection string holds, in every way the string may be read (see
// there), from the texts a driver or a server gives about that connection.
class PasswordScrub
{
public:
    // Masks only quoted PWD= and PASSWORD= values.
    PasswordScrub() = default;
    explicit PasswordScrub(const QString &odbcConnectionString);

    QString operator()(QString text) const;
    // The same error with every record's text scrubbed.
    Error operator()(const Error &error) const;

private:
    QStringList readings_; // the longest first
};

} // namespace qkq::db
