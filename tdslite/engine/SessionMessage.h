#pragma once

// A message or error as a session sends it to the client; the text is UTF-8 here.

#include "TextCodec.h"
#include "backend/Backend.h"

#include <string>

namespace tdslite::engine {

inline ServerMessage messageOf(int number, const std::string &text, int line, int severity = 16,
                               int state = 1)
{
    ServerMessage m;
    m.number = number;
    m.text = toUtf16(text);
    m.line = line;
    m.severity = static_cast<std::uint8_t>(severity);
    m.state = static_cast<std::uint8_t>(state);
    return m;
}

} // namespace tdslite::engine
