// The headless mode's terminal on Windows. A console gets UTF-16 through the console API, so
// Chinese shows whatever the console's code page. A pipe read where there is a console (`| more`,
// PowerShell 5.1 capturing a program's output) is decoded in the console's code page, so it gets
// that; a file, and a pipe where there is no console, get UTF-8.

#include "Console.h"
#include "StandardHandles.h"

#include <string>

namespace qkq::cli {

namespace {

// The bytes for a file or pipe. Characters the console's code page lacks come out as its
// replacement character there, as they would on the console itself.
QByteArray bytesFor(HANDLE handle, const QString &text)
{
    const UINT codePage = GetConsoleOutputCP();
    const bool pipeBesideConsole = GetFileType(handle) == FILE_TYPE_PIPE
        && GetConsoleWindow() != nullptr && codePage != 0 && codePage != CP_UTF8;
    if (!pipeBesideConsole || text.isEmpty())
        return text.toUtf8();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide, int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

void writeTo(DWORD which, const QString &text)
{
    const HANDLE handle = GetStdHandle(which);
    if (!leadsSomewhere(handle))
        return;
    DWORD written = 0;
    if (isConsole(handle)) {
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
        return;
    }
    QString withLineBreaks = text;
    withLineBreaks.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray bytes = bytesFor(handle, withLineBreaks);
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

// Turns console echo off for its lifetime, so a typed password never appears on screen.
class EchoOff
{
public:
    explicit EchoOff(HANDLE input) : input_(input)
    {
        active_ = GetConsoleMode(input_, &saved_)
            && SetConsoleMode(input_, saved_ & ~DWORD(ENABLE_ECHO_INPUT));
    }
    ~EchoOff()
    {
        if (active_)
            SetConsoleMode(input_, saved_);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

// One line typed at the console, as UTF-16; nothing when the input ended first.
std::optional<QString> readConsoleLine(HANDLE input)
{
    QString line;
    wchar_t unit = 0;
    DWORD read = 0;
    while (ReadConsoleW(input, &unit, 1, &read, nullptr) && read == 1) {
        if (unit == L'\n')
            return line;
        if (unit == 0x1A && line.isEmpty()) // Ctrl-Z, the console's end of input
            return std::nullopt;
        if (unit != L'\r')
            line.append(QChar(unit));
    }
    return line.isEmpty() ? std::nullopt : std::optional<QString>(line);
}

// One line of UTF-8 from a file or pipe; nothing at end of input.
std::optional<QString> readByteLine(HANDLE input)
{
    std::string bytes;
    char byte = 0;
    DWORD read = 0;
    bool gotAny = false;
    while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1) {
        gotAny = true;
        if (byte == '\n')
            break;
        bytes.push_back(byte);
    }
    if (!gotAny)
        return std::nullopt;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    return QString::fromUtf8(bytes);
}

} // namespace

void StdConsole::writeLine(const QString &text)
{
    writeTo(STD_OUTPUT_HANDLE, text + QLatin1Char('\n'));
}

void StdConsole::writeError(const QString &text)
{
    writeTo(STD_ERROR_HANDLE, text);
}

bool StdConsole::isInteractive() const
{
    return !borrowed_ && isConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool StdConsole::outputMeetsThePrompt() const
{
    return isConsole(GetStdHandle(STD_OUTPUT_HANDLE)) && isConsole(GetStdHandle(STD_ERROR_HANDLE));
}

std::optional<QString> StdConsole::readLine(const QString &prompt, bool echo)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!isConsole(input)) {
        writeTo(STD_ERROR_HANDLE, prompt);
        return readByteLine(input);
    }
    if (echo) {
        writeTo(STD_ERROR_HANDLE, prompt);
        return readConsoleLine(input);
    }
    const EchoOff echoOff(input);
    writeTo(STD_ERROR_HANDLE, prompt);
    std::optional<QString> line = readConsoleLine(input);
    writeTo(STD_ERROR_HANDLE, QStringLiteral("\n"));
    return line;
}

} // namespace qkq::cli
