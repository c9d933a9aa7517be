/*
 * Starts the tdslite program as a child on a port it picks itself, after writing each init script
 * to its own file and passing them with --init. The constructor blocks until the server prints its
 * listening line and takes the port from that line. kill and the destructor end the process with
 * SIGKILL.
 */
#include "ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <stdexcept>

namespace qkq::testing_reliability {

ServerProcess::ServerProcess(const QString &dataDirectory, const QStringList &initScripts,
                             const QString &password)
{
    QStringList arguments {"--port", "0", "--data", dataDirectory};
    // Scripts go beside the data folder, not in it; e.g. /tmp/x gives /tmp/x-init holding 0.sql,
    // 1.sql and so on.
    const QString scripts = dataDirectory + QStringLiteral("-init");
    QDir().mkpath(scripts);
    for (int i = 0; i < initScripts.size(); ++i) {
        const QString file = QDir(scripts).filePath(QStringLiteral("%1.sql").arg(i));
        QFile script(file);
        if (!script.open(QIODevice::WriteOnly) || script.write(initScripts[i].toUtf8()) < 0)
            throw std::runtime_error("cannot write " + file.toStdString());
        arguments << "--init" << file;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TDSLITE_PASSWORD"), password);
    environment.insert(QStringLiteral("TDSLITE_LOGIN"), QStringLiteral("sa"));
    process_.setProcessEnvironment(environment);
    // Only stdout is read for the listening line; stderr goes straight through to the test's own
    // stderr.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TDSLITE_PROGRAM), arguments);

    const QString prefix = QStringLiteral("tdslite listening on 127.0.0.1:");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300'000 && process_.state() != QProcess::NotRunning) {
        // When no full line arrives within 100 ms, the loop goes back to its checks, so both the
        // five-minute limit and the process's exit are noticed.
        if (!process_.canReadLine() && !process_.waitForReadyRead(100))
            continue;
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith(prefix)) {
            port_ = line.mid(prefix.size()).toUShort();
            return;
        }
    }
    // Reached when the process exits or 300 seconds pass without the listening line.
    throw std::runtime_error("tdslite did not start");
}

ServerProcess::~ServerProcess()
{
    kill();
}

void ServerProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(30'000);
}

} // namespace qkq::testing_reliability
