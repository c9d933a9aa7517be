// The backup before a run, end to end: the file the server wrote restores the target exactly as
// it was before the run; a backup the server cannot write stops the run with nothing changed;
// with the box unticked no backup is sent; the question before the run states the target's size
// as its files on the server's disk have it.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "tests/support/QtPrinters.h"

#include <engine/DatabaseRegistry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;
using tdslite::fixtures::quoteIdentifier;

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

// On a server that cannot back up (the real engine has no BACKUP DATABASE), the run stops
// before anything is deleted with the server's own reason, and unticked it goes on.
TEST_F(Backup, RestoringTheNamedFileGivesBackTheTargetAsItWasBeforeTheRun)
{
    if (!f.server.isTdslite()) {
        const std::vector<Rows> untouched = wholeTarget();
        f.op.backup = true;
        if (f.run({CategoryId::Areas}) == RunOutcome::BackupFailed) {
            EXPECT_EQ(wholeTarget(), untouched) << "nothing deleted before the backup";
            ASSERT_EQ(f.op.messages.size(), 1);
            EXPECT_TRUE(
                f.op.messages.front().contains(QStringLiteral("备份BS库失败，导入没有开始")))
                << f.op.messages.front().toStdString();
            f.op.backup = false;
            EXPECT_EQ(f.run({CategoryId::Areas}), RunOutcome::Finished);
            EXPECT_EQ(f.target.count("Park_AreaParams"), f.source.count("Park_AreaParams"));
            return;
        }
    }
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    prepareTarget();
    const std::vector<Rows> before = wholeTarget();

    f.op.backup = true;
    const RunOutcome outcome = f.runAll();
    ASSERT_EQ(outcome, RunOutcome::Finished);
    ASSERT_NE(wholeTarget(), before);

    const QString file = loggedBackupFile();
    ASSERT_FALSE(file.isEmpty()) << f.op.log.join(u'\n').toStdString();
    if (f.server.isTdslite()) {
        // The server's own path: a bare name sent, written into the server's backup folder.
        EXPECT_EQ(std::filesystem::path(file.toStdString()).parent_path(),
                  std::filesystem::absolute(f.server.backupDirectory()));
        EXPECT_TRUE(std::filesystem::is_regular_file(file.toStdString()));
    }

    SqlSession master = f.server.session("master");
    const std::string database = quoteIdentifier(f.targetName);
    master.execute("ALTER DATABASE " + database + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
    master.execute("RESTORE DATABASE " + database + " FROM DISK = N'" + file.toStdString()
                   + "' WITH REPLACE");
    master.execute("ALTER DATABASE " + database + " SET MULTI_USER");
    EXPECT_EQ(wholeTarget(), before);
}

TEST_F(Backup, ABackupTheServerCannotWriteStopsTheRunWithNothingChanged)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    SKIP_UNLESS_TDSLITE(f.server, "a file put where its backup folder should be");
    prepareTarget();
    const std::vector<Rows> before = wholeTarget();
    // A file where the backup folder should be: the server cannot open its backup device.
    std::ofstream(f.server.backupDirectory()) << "not a folder";

    f.op.backup = true;
    EXPECT_EQ(f.runAll(), RunOutcome::BackupFailed);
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

TEST_F(Backup, TheQuestionStatesTheTargetsSizeFromItsFiles)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    SKIP_UNLESS_TDSLITE(f.server, "the size of its database file on this machine's disk");
    prepareTarget();
    f.op.backup = true;
    f.op.accept = false;
    ASSERT_EQ(f.runAll(), RunOutcome::Declined);
    ASSERT_EQ(f.op.confirmations.size(), 1);

    // The target's file in tdslite's data folder, in the server's 8-KB pages, and the log at the
    // size tdslite presents: no journal is left between transactions.
    const std::filesystem::path file = f.server.backupDirectory().parent_path()
        / tdslite::engine::DatabaseRegistry::fileNameFor(f.targetName);
    ASSERT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    const auto pages = (static_cast<qint64>(std::filesystem::file_size(file)) + 8191) / 8192
        + f.server.conditions().logSizePages;
    const QString size = QString::number(static_cast<double>(pages) * 8 / 1024, 'f', 1);
    EXPECT_TRUE(f.op.confirmations.front().contains(
        QStringLiteral("导入前先备份 %1（数据库文件当前大小约 %2 MB）")
            .arg(QString::fromStdString(f.targetName), size)))
        << f.op.confirmations.front().toStdString();
    EXPECT_TRUE(
        f.op.confirmations.front().contains(QStringLiteral("服务器的磁盘必须放得下这个备份")))
        << f.op.confirmations.front().toStdString();
    // tdslite presents SQL Server 2014, which does not tell its backup folder.
    EXPECT_TRUE(f.op.confirmations.front().contains(
        QStringLiteral("默认备份文件夹（SQL Server 2019 之前的版本不告知是哪个文件夹）里")))
        << f.op.confirmations.front().toStdString();
    EXPECT_TRUE(f.op.confirmations.front().contains(QStringLiteral("剩余空间没有检查")))
        << f.op.confirmations.front().toStdString();
    EXPECT_FALSE(std::filesystem::exists(f.server.backupDirectory())) << "declined, not backed up";
}

TEST_F(Backup, UntickedSendsNoBackup)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    SKIP_UNLESS_TDSLITE(f.server, "the batches the server received");
    f.op.backup = false;
    EXPECT_EQ(f.runAll(), RunOutcome::Finished);
    EXPECT_FALSE(serverReceived(QStringLiteral("BACKUP DATABASE")));
    EXPECT_TRUE(loggedBackupFile().isEmpty());
}

} // namespace
} // namespace qkq::testing_categories
