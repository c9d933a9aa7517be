#include "WindowProgram.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#else
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#endif

namespace qkq::app {

#ifdef _WIN32

int startWindowProgram(int, char *[])
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    // qiankuqiao.com beside qiankuqiao.exe
    const std::size_t dot = path.find_last_of(L'.');
    path = path.substr(0, dot) + L".exe";
    // The command line as typed, program name and all, is handed on unchanged.
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        fwprintf(stderr, L"qiankuqiao: cannot start %ls (error %lu)\n", path.c_str(),
                 GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

#else

int startWindowProgram(int, char *argv[])
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "qiankuqiao: cannot find the window program: %s\n",
                     std::strerror(errno));
        return 1;
    }
    self[length] = '\0';
    std::string window(self);
    window = window.substr(0, window.find_last_of('/') + 1) + "qiankuqiao-window";
    execv(window.c_str(), argv);
    std::fprintf(stderr, "qiankuqiao: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return 1;
}

#endif

} // namespace qkq::app
