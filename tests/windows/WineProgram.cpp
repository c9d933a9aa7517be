#include "WineProgram.h"

#include <QDir>
#include <QProcess>

namespace qkq::testing_windows {

namespace {

QString asUnixText(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

Finished runUnderWine(const QString &program, const QStringList &arguments,
                      const std::optional<QString> &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(QKQ_WINE_PREFIX));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QIANKUQIAO_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), *password);

    QProcess wine;
    wine.setProcessEnvironment(environment);
    wine.setWorkingDirectory(QStringLiteral(QKQ_WINDOWS_PROGRAM_DIR));
    wine.start(QStringLiteral("wine"),
               QStringList {QDir(QStringLiteral(QKQ_WINDOWS_PROGRAM_DIR)).filePath(program)}
                   + arguments);
    wine.closeWriteChannel();
    Finished finished;
    // The first program of a cold wine starts its server and services: allow for it.
    finished.exited = wine.waitForFinished(300000) && wine.exitStatus() == QProcess::NormalExit;
    if (!finished.exited) {
        wine.kill();
        wine.waitForFinished();
    }
    finished.status = wine.exitCode();
    finished.out = asUnixText(wine.readAllStandardOutput());
    finished.err = asUnixText(wine.readAllStandardError());
    return finished;
}

} // namespace qkq::testing_windows
