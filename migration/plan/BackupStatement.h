#pragma once

// The backup a run takes of the target before its first change: a full, copy-only backup into a
// file the server names itself. The name carries no folder, so the server writes it into its own
// default backup folder (on the server's disk, not this PC's); the date and time to the second
// make it new for every run, so INIT never overwrites an earlier backup.

#include <QDateTime>
#include <QString>

namespace qkq {

struct BackupStatement
{
    QString fileName; // as sent, e.g. BS_20261213_104455.bak
    QString text; // BACKUP DATABASE [..] TO DISK = N'..' WITH COPY_ONLY, INIT, STATS = 10
};

// The file name for a backup of `database` taken at `time`: the database's name with every
// character a Windows file name cannot hold replaced by `_`, then the date and time.
QString backupFileName(const QString &database, const QDateTime &time);

// The statement backing up `database` into backupFileName(database, time).
BackupStatement backupStatement(const QString &database, const QDateTime &time);

} // namespace qkq
