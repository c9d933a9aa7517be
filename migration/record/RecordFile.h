#pragma once

// Where a run's record goes and the file it is written to: a new UTF-8 text file, never one that
// exists, whose every line reaches the operating system before the next call returns, so that a
// run killed at any moment leaves everything written until then.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace qkq {

// The folder chosen in the settings file or on the command line; empty for the usual places:
// 迁移记录 beside the program, or in the user's application data folder where that one cannot
// be written.
struct RecordPlace
{
    QString folder;
};

// The folders to try, in order. A chosen folder is the only one: a record put elsewhere would be
// looked for where it is not.
QStringList recordFolders(const RecordPlace &place);

// 迁移记录_<target database>_<yyyyMMdd-HHmmss>.txt, with every character a Windows file name
// cannot hold replaced by "_" and the database name cut to its first 60 characters.
QString recordFileName(const QString &targetDatabase, const QDateTime &started);

class RecordFile
{
public:
    // A new file named for the target database and the start in the first folder that takes it;
    // "-2", "-3"… before the extension where the name is taken. Null, with the reason in
    // `error`, when no folder does.
    static std::unique_ptr<RecordFile> create(const QStringList &folders,
                                              const QString &targetDatabase,
                                              const QDateTime &started, QString *error);

    QString path() const { return file_.fileName(); }
    // False, with the reason in `error`, when the line could not be written whole.
    bool writeLine(const QString &line, QString *error);

private:
    explicit RecordFile(const QString &path) : file_(path) { }

    QFile file_;
};

} // namespace qkq
