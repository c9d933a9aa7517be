#pragma once

// The Windows package's programs, started under wine as an operator's script would start them
// (arguments, environment, no console on standard input, the exit status that comes back), or as
// a person at a terminal in a Chinese locale starts them.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace qkq::testing_windows {

struct Finished
{
    bool exited = false; // false: still running at the time limit, or wine could not start
    int status = -1;
    QString out; // UTF-8, line breaks as \n
    QString err;
};

// `program` is a file of the unzipped package in `folder`, e.g. "qiankuqiao.exe". `extra` is
// added to the environment.
Finished runUnderWine(const QString &program, const QStringList &arguments,
                      const std::optional<QString> &password,
                      const QString &folder = QStringLiteral(QKQ_WINDOWS_PROGRAM_DIR),
                      const QProcessEnvironment &extra = {});

// Where a program started at the terminal sends its standard output and error.
enum class Redirect { File, Pipe, Terminal };

// A line typed at the terminal once `prompt` shows there; not typed when the program ends first.
struct TypedAnswer
{
    QString prompt;
    QString line;
};

struct FinishedAtConsole
{
    bool exited = false;
    int status = -1;
    QByteArray output; // the file's bytes as the program wrote them; empty for Terminal
    QString terminal; // what the terminal showed
};

// Standard input is a terminal, so wine gives the program a console, in code page 936 under the
// Chinese locale, as cmd's window does on a Chinese Windows.
FinishedAtConsole runAtChineseConsole(const QString &program, const QStringList &arguments,
                                      const std::optional<QString> &password, Redirect redirect,
                                      const std::optional<TypedAnswer> &answer = std::nullopt);

} // namespace qkq::testing_windows
