#pragma once

// The built program in its headless mode as a subprocess, the password in its environment, its
// output (both channels) collected, and a time limit after which it counts as hung and is killed.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qkq::testing_reliability {

struct HeadlessResult
{
    bool finished = false; // false: still running at the time limit (a hang), then killed
    int exitCode = -1;
    QString output;
};

// --headless with the connection fields and every category, confirmed with --yes.
QStringList headlessArguments(const QString &server, const QString &user, const QString &sourceDb,
                              const QString &targetDb);

class HeadlessProgram
{
public:
    HeadlessProgram(const QStringList &arguments, const QString &password,
                    const QString &program = QStringLiteral(QKQ_PROGRAM));
    ~HeadlessProgram();
    HeadlessProgram(const HeadlessProgram &) = delete;
    HeadlessProgram &operator=(const HeadlessProgram &) = delete;

    // Waits until the output holds `text`; false when the program ended or the time ran out.
    bool waitForOutput(const QString &text, int limitMs);
    // Ctrl-C, as a terminal sends it.
    void interrupt();
    HeadlessResult finish(int limitMs);

private:
    // A headless run's record goes here, never beside the program under test.
    QTemporaryDir records_;
    QProcess process_;
    QString output_;
};

HeadlessResult runHeadless(const QStringList &arguments, const QString &password,
                           int limitMs = 120'000);

} // namespace qkq::testing_reliability
