#include "WineProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace qkq::testing_windows {

namespace {

// The first program of a cold wine starts its server and services: allow for it.
constexpr int timeLimitMs = 300000;

QString asUnixText(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QProcessEnvironment wineEnvironment(const std::optional<QString> &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(QKQ_WINE_PREFIX));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QIANKUQIAO_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), *password);
    return environment;
}

// Ends the process when it outlived the time limit; true when it exited by itself (perhaps
// before the caller began to wait).
bool waitForExit(QProcess &process)
{
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(timeLimitMs);
    if (process.state() == QProcess::NotRunning)
        return process.error() != QProcess::FailedToStart
            && process.exitStatus() == QProcess::NormalExit;
    process.kill();
    process.waitForFinished();
    return false;
}

QString shellQuoted(QString word)
{
    return u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString redirectWord(Redirect redirect)
{
    switch (redirect) {
    case Redirect::File:
        return QStringLiteral("file");
    case Redirect::Pipe:
        return QStringLiteral("pipe");
    case Redirect::Terminal:
        break;
    }
    return QStringLiteral("terminal");
}

} // namespace

Finished runUnderWine(const QString &program, const QStringList &arguments,
                      const std::optional<QString> &password, const QString &folder,
                      const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = wineEnvironment(password);
    environment.insert(extra);

    QProcess wine;
    wine.setProcessEnvironment(environment);
    wine.setWorkingDirectory(folder);
    wine.start(QStringLiteral("wine"), QStringList {QDir(folder).filePath(program)} + arguments);
    wine.closeWriteChannel();
    Finished finished;
    finished.exited = waitForExit(wine);
    finished.status = wine.exitCode();
    finished.out = asUnixText(wine.readAllStandardOutput());
    finished.err = asUnixText(wine.readAllStandardError());
    return finished;
}

FinishedAtConsole runAtChineseConsole(const QString &program, const QStringList &arguments,
                                      const std::optional<QString> &password, Redirect redirect,
                                      const std::optional<TypedAnswer> &answer)
{
    const QTemporaryDir scratch;
    const QString outputPath = scratch.filePath(QStringLiteral("output"));
    const QString folder = QStringLiteral(QKQ_WINDOWS_PROGRAM_DIR);
    QStringList words {QStringLiteral(QKQ_AT_CONSOLE_SCRIPT), redirectWord(redirect), outputPath,
                       QDir(folder).filePath(program)};
    words += arguments;
    QStringList quoted;
    for (const QString &word : words)
        quoted.append(shellQuoted(word));

    QProcessEnvironment environment = wineEnvironment(password);
    environment.insert(QStringLiteral("LOCPATH"), QStringLiteral(QKQ_CHINESE_LOCALE_DIR));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));

    QProcess script;
    script.setProcessEnvironment(environment);
    script.setWorkingDirectory(folder);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("script"),
                 {QStringLiteral("-qec"), quoted.join(u' '), QStringLiteral("/dev/null")});

    FinishedAtConsole finished;
    QByteArray terminal;
    if (answer) {
        QDeadlineTimer deadline(timeLimitMs);
        while (!QString::fromUtf8(terminal).contains(answer->prompt) && !deadline.hasExpired()
               && script.state() != QProcess::NotRunning) {
            script.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
            terminal += script.readAll();
        }
        // Wine's console takes the terminal out of line mode only when the program begins to
        // read, a moment after the prompt shows: a line typed sooner would be echoed by the
        // terminal itself and never end. Type as a person would, once the terminal is quiet.
        while (script.waitForReadyRead(1000))
            terminal += script.readAll();
        // Enter on a terminal is a carriage return.
        script.write(answer->line.toUtf8() + '\r');
    }
    finished.exited = waitForExit(script);
    finished.status = script.exitCode();
    finished.terminal = asUnixText(terminal + script.readAll());
    QFile output(outputPath);
    if (output.open(QIODevice::ReadOnly))
        finished.output = output.readAll();
    return finished;
}

} // namespace qkq::testing_windows
