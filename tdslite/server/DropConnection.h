#pragma once

// Thrown by a backend from Session::executeBatch to make the server cut the connection at
// once: what the batch produced so far is sent without ending the message, then the socket
// closes and the session is destroyed. Lets a test reproduce a connection lost mid-batch.

#include <exception>

namespace tdslite {

class DropConnection : public std::exception
{
public:
    const char *what() const noexcept override { return "connection dropped on purpose"; }
};

} // namespace tdslite
