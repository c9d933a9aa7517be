#include "HeadlessOptions.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>

namespace qkq::cli {

namespace {

const QString headlessFlag = QStringLiteral("headless");
const QString helpFlag = QStringLiteral("help");
const QString yesFlag = QStringLiteral("yes");
const QString checkFlag = QStringLiteral("check");
const QString printSqlFlag = QStringLiteral("print-sql");
const QString noBackupFlag = QStringLiteral("no-backup");
const QString serverOption = QStringLiteral("server");
const QString userOption = QStringLiteral("user");
const QString sourceDbOption = QStringLiteral("source-db");
const QString targetDbOption = QStringLiteral("target-db");
const QString categoriesOption = QStringLiteral("categories");
const QString recordOption = QStringLiteral("record");

const QStringList valueOptions
    = {serverOption, userOption, sourceDbOption, targetDbOption, categoriesOption};

void declareOptions(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({headlessFlag, QString()});
    parser.addOption({{QStringLiteral("h"), helpFlag}, QString()});
    parser.addOption({yesFlag, QString()});
    parser.addOption({checkFlag, QString()});
    parser.addOption({printSqlFlag, QString()});
    parser.addOption({noBackupFlag, QString()});
    for (const QString &name : valueOptions)
        parser.addOption({name, QString(), QStringLiteral("value")});
    parser.addOption({recordOption, QString(), QStringLiteral("folder")});
}

std::variant<QList<CategoryId>, UsageError> parseCategories(const QString &list,
                                                            const Catalogue &catalogue)
{
    QList<CategoryId> chosen;
    if (list == QLatin1String("all")) {
        for (const Category &category : catalogue)
            chosen.append(category.id);
        return chosen;
    }
    for (const QString &key : list.split(QLatin1Char(','))) {
        const auto found
            = std::find_if(catalogue.cbegin(), catalogue.cend(),
                           [&](const Category &category) { return category.key == key; });
        if (found == catalogue.cend())
            return UsageError {QStringLiteral("unknown category '%1'").arg(key)};
        if (!chosen.contains(found->id))
            chosen.append(found->id);
    }
    return chosen;
}

} // namespace

bool isHeadlessCommandLine(const QStringList &arguments)
{
    QStringList ours = {QStringLiteral("-h"),
                        QStringLiteral("--") + helpFlag,
                        QStringLiteral("--") + headlessFlag,
                        QStringLiteral("--") + yesFlag,
                        QStringLiteral("--") + checkFlag,
                        QStringLiteral("--") + printSqlFlag};
    for (const QString &name : valueOptions)
        ours.append(QStringLiteral("--") + name);
    ours.append(QStringLiteral("--") + recordOption);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (ours.contains(arguments.at(i).section(QLatin1Char('='), 0, 0)))
            return true;
    }
    return false;
}

ParsedCommandLine parseHeadlessArguments(const QStringList &arguments, const Catalogue &catalogue)
{
    QCommandLineParser parser;
    declareOptions(parser);
    if (!parser.parse(arguments)) {
        if (parser.unknownOptionNames().contains(QStringLiteral("password")))
            return UsageError {QStringLiteral("the password is never an argument: set "
                                              "QIANKUQIAO_PASSWORD or type it at the prompt")};
        return UsageError {parser.errorText()};
    }
    if (parser.isSet(helpFlag))
        return HelpRequested {};
    if (!parser.isSet(headlessFlag))
        return UsageError {QStringLiteral("--headless is required for a run without the window")};
    if (!parser.positionalArguments().isEmpty())
        return UsageError {QStringLiteral("unexpected argument '%1'")
                               .arg(parser.positionalArguments().constFirst())};
    for (const QString &name : valueOptions) {
        if (parser.value(name).isEmpty())
            return UsageError {QStringLiteral("--%1 is missing or empty").arg(name)};
    }

    auto categories = parseCategories(parser.value(categoriesOption), catalogue);
    if (auto *error = std::get_if<UsageError>(&categories))
        return *error;

    HeadlessOptions options;
    options.server = parser.value(serverOption);
    options.user = parser.value(userOption);
    options.sourceDb = parser.value(sourceDbOption);
    options.targetDb = parser.value(targetDbOption);
    options.categories = std::get<QList<CategoryId>>(std::move(categories));
    options.assumeYes = parser.isSet(yesFlag);
    options.checkOnly = parser.isSet(checkFlag);
    options.printSql = parser.isSet(printSqlFlag);
    if (parser.isSet(recordOption)) {
        if (parser.value(recordOption).isEmpty())
            return UsageError {QStringLiteral("--record needs a folder")};
        options.recordFolder = QDir::current().absoluteFilePath(parser.value(recordOption));
    }
    options.backupTarget = !parser.isSet(noBackupFlag);
    if (options.checkOnly && options.printSql)
        return UsageError {QStringLiteral("--check and --print-sql go one at a time")};
    return options;
}

QString headlessHelp(const Catalogue &catalogue)
{
    QStringList keys;
    for (const Category &category : catalogue)
        keys.append(category.key);
    return QStringLiteral(
               "Usage: qiankuqiao                    opens the window\n"
               "       qiankuqiao --headless --server S --user U --source-db CS --target-db BS\n"
               "                  --categories LIST [--yes | --check | --print-sql]\n"
               "                  [--record DIR] [--no-backup]\n"
               "\n"
               "Copies the ticked categories from the source database CS into the target database "
               "BS\n"
               "on server S without the window. Each category's target tables are emptied first.\n"
               "\n"
               "  --server S        server as host, host,port or host\\instance\n"
               "  --user U          SQL Server login\n"
               "  --source-db CS    database copied from\n"
               "  --target-db BS    database copied into\n"
               "  --categories LIST comma-separated, from: %1; or all\n"
               "  --yes             answer OK to the confirmation question and to warnings of the\n"
               "                    check made before anything is deleted\n"
               "  --check           only check what the categories need of both databases, change\n"
               "                    nothing; exit 0 when a run may start, 1 when it may not\n"
               "  --print-sql       print the statements a run would send, in order, and send\n"
               "                    none of them (the source probe may run: it only reads)\n"
               "  --record DIR      the folder for the run's record, in place of the settings\n"
               "                    file's [Record] Folder\n"
               "  --no-backup       no backup of BS before the run; by default the server backs "
               "BS\n"
               "                    up into its own default backup folder before the first change\n"
               "  --help            shows this text\n"
               "\n"
               "The password comes from the environment variable QIANKUQIAO_PASSWORD or, when that "
               "is\n"
               "not set, is asked for on the terminal without echo. It is never an argument.\n"
               "Without --yes the confirmation is asked on the terminal (y/N); with no terminal "
               "the run\n"
               "is cancelled.\n"
               "\n"
               "A run first checks both databases; an error found there stops it before anything "
               "is\n"
               "deleted.\n"
               "\n"
               "A confirmed run writes its record as it goes: every step, the answers given and "
               "the\n"
               "outcome, never the password, to 迁移记录_<BS>_<time>.txt in 迁移记录 beside the "
               "program\n"
               "(or in the user's application data folder where that cannot be written).\n"
               "\n"
               "Exit status: 0 finished, 1 copy error or an error found by the check, 2 "
               "connection\n"
               "failure, 3 cancelled, 64 usage.\n")
        .arg(keys.join(QStringLiteral(", ")));
}

} // namespace qkq::cli
