#pragma once

// The headless mode from command line to exit status, on the same run as the window.

#include "Console.h"
#include "db/ClientSettings.h"
#include "migration/Run.h"
#include "migration/record/RecordFile.h"

#include <QStringList>

#include <optional>

namespace qkq {
class Connections;
}

namespace qkq::cli {

enum ExitStatus : int {
    ExitFinished = 0,
    ExitCopyFailed = 1,
    ExitConnectFailed = 2,
    ExitCancelled = 3,
    ExitUsage = 64,
};

ExitStatus exitStatusFor(RunOutcome outcome);

// Writes the message and where to find the usage on the error stream; returns ExitUsage.
int reportUsageError(Console &console, const QString &message);

// `environmentPassword` is QIANKUQIAO_PASSWORD when it is set, even to an empty text.
// `recordPlace` is the settings' place for a run's record; --record on the command line wins.
int runHeadless(const QStringList &arguments, const db::ClientSettings &clientSettings,
                const RecordPlace &recordPlace, const std::optional<QString> &environmentPassword,
                Console &console);
// The same on connections the caller supplies.
int runHeadless(const QStringList &arguments, Connections &connections,
                const RecordPlace &recordPlace, const std::optional<QString> &environmentPassword,
                Console &console);

} // namespace qkq::cli
