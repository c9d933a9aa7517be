#pragma once

// Windows only: where a standard handle leads.

#include <windows.h>

namespace qkq::cli {

// The handle is set: to a console, a file or a pipe.
inline bool leadsSomewhere(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The handle is a console's input or screen buffer.
inline bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return leadsSomewhere(handle) && GetConsoleMode(handle, &mode);
}

} // namespace qkq::cli
