#pragma once

// Qt's own log messages (a failed login's driver records, a failed copy's error) written where
// the headless mode's complaints go, so that they reach a file or a pipe in the same encoding as
// the rest of the output rather than in the system's 8-bit code page.

#include "Console.h"

namespace qkq::cli {

// Routes the messages to `console` for its lifetime. A thread still logging when it ends (an
// abandoned login) falls back to Qt's own handler.
class MessagesToConsole
{
public:
    explicit MessagesToConsole(Console &console);
    ~MessagesToConsole();
    MessagesToConsole(const MessagesToConsole &) = delete;
    MessagesToConsole &operator=(const MessagesToConsole &) = delete;
};

} // namespace qkq::cli
