// The backup before a run, end to end on tdslite: the file the server wrote restores the target
// exactly as it was before the run; a backup the server cannot write stops the run with nothing
// changed; with the box unticked no backup is sent.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

class Backup : public testing::Test
{
protected:
    // Every target table whole, identity values included, in a fixed order.
    std::vector<Rows> wholeTarget()
    {
        std::vector<Rows> tables;
        for (const TargetTable &table : allTargetTables())
            tables.push_back(f.target.query("SELECT * FROM [" + table.name + "] ORDER BY ["
                                            + table.orderBy + "]"));
        return tables;
    }

    // A target that a run will change: filled by a run without a backup, then one table emptied.
    void prepareTarget()
    {
        ASSERT_EQ(f.runAll(), RunOutcome::Finished);
        ASSERT_GT(f.target.count("Park_CarInfo"), 0);
        f.target.execute("DELETE FROM Park_CarInfo");
        f.op.log.clear();
    }

    // The file the run log names as written, as the server reported it.
    QString loggedBackupFile() const
    {
        const QString prefix = QStringLiteral("BS库已备份到服务器上的文件 ");
        for (const QString &line : f.op.log)
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).section(QStringLiteral("（"), 0, 0);
        return {};
    }

    bool serverReceived(const QString &text) const
    {
        for (const QString &batch : f.server.receivedBatches())
            if (batch.contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

TEST_F(Backup, RestoringTheNamedFileGivesBackTheTargetAsItWasBeforeTheRun)
{
    prepareTarget();
    const std::vector<Rows> before = wholeTarget();

    f.op.backup = true;
    ASSERT_EQ(f.runAll(), RunOutcome::Finished);
    ASSERT_NE(wholeTarget(), before);

    const QString file = loggedBackupFile();
    ASSERT_FALSE(file.isEmpty()) << f.op.log.join(u'\n').toStdString();
    // The server's own path: a bare name sent, written into the server's backup folder.
    EXPECT_EQ(std::filesystem::path(file.toStdString()).parent_path(),
              std::filesystem::absolute(f.server.backupDirectory()));
    EXPECT_TRUE(std::filesystem::is_regular_file(file.toStdString()));

    SqlSession master(f.server.backend(), "master");
    const std::string database = "[" + std::string(defaultTargetDatabase) + "]";
    master.execute("ALTER DATABASE " + database + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
    master.execute("RESTORE DATABASE " + database + " FROM DISK = N'" + file.toStdString()
                   + "' WITH REPLACE");
    master.execute("ALTER DATABASE " + database + " SET MULTI_USER");
    EXPECT_EQ(wholeTarget(), before);
}

TEST_F(Backup, ABackupTheServerCannotWriteStopsTheRunWithNothingChanged)
{
    prepareTarget();
    const std::vector<Rows> before = wholeTarget();
    // A file where the backup folder should be: the server cannot open its backup device.
    std::ofstream(f.server.backupDirectory()) << "not a folder";

    f.op.backup = true;
    EXPECT_EQ(f.runAll(), RunOutcome::Refused);
    EXPECT_EQ(wholeTarget(), before);
    EXPECT_TRUE(f.op.startEnabled);
    ASSERT_EQ(f.op.messages.size(), 1);
    const QString &message = f.op.messages.front();
    const qsizetype cause = message.indexOf(QStringLiteral("(3201)"));
    EXPECT_GE(cause, 0) << message.toStdString();
    EXPECT_GT(message.indexOf(QStringLiteral("(3013)")), cause) << message.toStdString();

    // Unticked, the same run goes on without a backup.
    f.op.backup = false;
    EXPECT_EQ(f.runAll(), RunOutcome::Finished);
    EXPECT_NE(wholeTarget(), before);
}

TEST_F(Backup, UntickedSendsNoBackup)
{
    f.op.backup = false;
    EXPECT_EQ(f.runAll(), RunOutcome::Finished);
    EXPECT_FALSE(serverReceived(QStringLiteral("BACKUP DATABASE")));
    EXPECT_TRUE(loggedBackupFile().isEmpty());
}

} // namespace
} // namespace qkq::testing_categories
