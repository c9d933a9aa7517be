#pragma once

// The Windows package's programs, started under wine as an operator's script would start them:
// arguments, environment, no console on standard input, the exit status that comes back.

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

// `program` is a file of the unzipped package, e.g. "qiankuqiao.exe".
Finished runUnderWine(const QString &program, const QStringList &arguments,
                      const std::optional<QString> &password);

} // namespace qkq::testing_windows
