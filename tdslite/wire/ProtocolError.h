#pragma once

#include <stdexcept>

namespace tdslite::wire {

// The peer sent bytes that do not form the message they claim to be; the connection ends.
class ProtocolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The peer closed the connection or the socket failed; nothing more can be sent or read.
class ConnectionClosed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tdslite::wire
