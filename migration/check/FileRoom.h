#pragma once

// What the check's room rules share about a database's files: reading the data or log files,
// the pages the tables use, and whether `needed` pages fit in the room the files have now and may
// grow into, the disk under them read only where a file may grow.

#include "Finding.h"
#include "ServerStateRight.h"
#include "migration/plan/RunPlan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qkq {

class DatabaseLink;

// The server counts file sizes in pages of this many bytes.
inline constexpr qint64 kPageBytes = 8192;

// "8 KB" below a megabyte, "12.5 MB" from there on.
QString sizeText(qint64 pages);

// A query of a room rule that the server would not answer, or answered with nothing to go on:
// the rule is not checked, and says so naming the view.
struct Unanswered
{
    QString view;
    QString serverText;
};

// The rows of `query`; throws Unanswered naming `view` where the server refuses it.
QList<QStringList> askFor(DatabaseLink &link, const QString &view, const QString &query);

// The pages all rows and indexes of each table use, in the link's current database, by the
// table's name as given; 0 for a table the database does not have. One query for all of them.
// Throws Unanswered (sys.allocation_units).
QMap<QString, qint64> usedPages(DatabaseLink &link, const QStringList &tables);

// The pages in use in the data files of the link's current database, which hold every table's
// rows and indexes; empty where the server does not say.
std::optional<qint64> dataFilePages(DatabaseLink &link);

struct DatabaseFile
{
    QString fileId;
    qint64 size = 0;
    qint64 used = 0;
    // The pages it may still grow by as far as its own settings go; nullopt without limit.
    std::optional<qint64> growthAllowed;
};

enum class FileKind { Data, Log };

// Whether the plan copies any rows: what the room rules measure.
bool copiesRows(const RunPlan &plan);

// A room rule's one warning: `roomText`'s text (none where it is empty), or, where the server
// would not answer one of its queries, that `what` of the target was not checked, naming the view
// and the server's answer. `what` follows the database's name: "的日志能否容纳这次导入".
QList<Finding> roomFindings(const RunPlan &plan, const QString &what,
                            const std::function<QString()> &roomText);

// The files of that kind of the link's current database; throws Unanswered where the server
// does not answer, gives no file, or no pages used.
QList<DatabaseFile> databaseFiles(DatabaseLink &link, FileKind kind);

// The most pages a kind of file may hold in all whatever their settings, and why.
struct FilesCap
{
    qint64 pages = 0;
    QString reason; // e.g. "Express 版每个数据库的数据最多 10 GB"
};

// The room of one kind of file of the target, as a finding names them (`name`: 日志文件 or
// 数据文件).
class FilesRoom
{
public:
    FilesRoom(DatabaseLink &target, QList<DatabaseFile> files, const ServerStateRight &right,
              QString name, std::optional<FilesCap> cap = std::nullopt);

    enum class Fit { Yes, Unknown, No };
    struct Verdict
    {
        Fit fit = Fit::Yes;
        QString room; // what the files have, as a finding says it; empty where they fit
        bool capped = false; // No because of the cap, whatever the files' settings
    };

    Verdict judge(qint64 needed);

private:
    std::optional<qint64> diskFree();

    DatabaseLink &target_;
    const QList<DatabaseFile> files_;
    const ServerStateRight right_;
    const QString name_;
    qint64 free_ = 0;
    qint64 growth_ = 0;
    bool unlimited_ = false;
    const std::optional<FilesCap> cap_;
    qint64 used_ = 0;
    bool diskRead_ = false;
    std::optional<qint64> disk_;
    QString diskWhy_;
};

} // namespace qkq
