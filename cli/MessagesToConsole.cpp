#include "MessagesToConsole.h"

#include <QtGlobal>

#include <mutex>

namespace qkq::cli {

namespace {

// Messages come from the run's threads too: the console is written to and let go under one lock.
std::mutex consoleMutex;
Console *messageConsole = nullptr;
bool installed = false;
QtMessageHandler qtHandler = nullptr;

void writeToConsole(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        const std::lock_guard lock(consoleMutex);
        if (messageConsole) {
            messageConsole->writeError(qFormatLogMessage(type, context, message)
                                       + QLatin1Char('\n'));
            return;
        }
    }
    if (qtHandler)
        qtHandler(type, context, message);
}

} // namespace

MessagesToConsole::MessagesToConsole(Console &console)
{
    const std::lock_guard lock(consoleMutex);
    messageConsole = &console;
    if (!installed) {
        qtHandler = qInstallMessageHandler(writeToConsole);
        installed = true;
    }
}

MessagesToConsole::~MessagesToConsole()
{
    const std::lock_guard lock(consoleMutex);
    messageConsole = nullptr;
}

} // namespace qkq::cli
