#include "StartingConsole.h"

#ifdef _WIN32
#include "StandardHandles.h"
#endif

namespace qkq::cli {

#ifdef _WIN32
namespace {

void openConsoleDevice(DWORD which, const wchar_t *device, DWORD access)
{
    if (leadsSomewhere(GetStdHandle(which)))
        return;
    const HANDLE handle = CreateFileW(device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        SetStdHandle(which, handle);
}

} // namespace
#endif

bool useStartingConsole()
{
#ifdef _WIN32
    const bool outputLeadsSomewhere = leadsSomewhere(GetStdHandle(STD_OUTPUT_HANDLE))
        && leadsSomewhere(GetStdHandle(STD_ERROR_HANDLE));
    if (!outputLeadsSomewhere && AttachConsole(ATTACH_PARENT_PROCESS)) {
        openConsoleDevice(STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
        openConsoleDevice(STD_ERROR_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
        openConsoleDevice(STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ | GENERIC_WRITE);
        return true;
    }
    // A window program is never started with a console of its own, so a console on its standard
    // input was handed down by whatever started it, and that reads the same keyboard.
    return isConsole(GetStdHandle(STD_INPUT_HANDLE));
#else
    return false;
#endif
}

} // namespace qkq::cli
