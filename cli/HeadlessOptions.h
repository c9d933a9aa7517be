#pragma once

// The command line of the headless mode. The password is deliberately not an option: command
// lines are visible to other users of the machine and end up in shell histories.

#include "migration/catalogue/Category.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace qkq::cli {

struct HeadlessOptions
{
    QString server;
    QString user;
    QString sourceDb;
    QString targetDb;
    QList<CategoryId> categories;
    bool assumeYes = false;
    bool checkOnly = false; // --check: the check before a run, nothing changed
    bool printSql = false; // --print-sql: the batches a run would send, nothing sent
    QString recordFolder; // --record DIR, made absolute; empty when not given
    bool backupTarget = true; // false with --no-backup: no backup of the target before the run
};

struct HelpRequested
{
};

struct UsageError
{
    QString message;
};

using ParsedCommandLine = std::variant<HeadlessOptions, HelpRequested, UsageError>;

// `arguments` is the whole command line, the program's name first. Category keys are those of
// `catalogue`; "all" stands for every category.
ParsedCommandLine parseHeadlessArguments(const QStringList &arguments, const Catalogue &catalogue);

// True when the command line asks for the headless mode or its help rather than the window.
bool isHeadlessCommandLine(const QStringList &arguments);

QString headlessHelp(const Catalogue &catalogue);

} // namespace qkq::cli
