// BACKUP DATABASE and RESTORE DATABASE: a backup taken, the database changed and restored gives
// the tables back as they were, for every session; the messages the server sends on the way
// (progress, pages, completion); each failure with its numbers in order; the history in msdb.

#include "EngineFixture.h"

#include <algorithm>

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

std::vector<int> numbers(const std::vector<RecordedError> &messages)
{
    std::vector<int> result;
    for (const auto &m : messages)
        result.push_back(m.number);
    return result;
}

const char *kToolBackup
    = "BACKUP DATABASE [BS] TO DISK = N'BS_copy.bak' WITH COPY_ONLY, INIT, STATS = 10";

} // namespace

class BackupRestore : public EngineTest
{
protected:
    BackupRestore()
    {
        ok("create database BS\nuse BS\n"
           "create table t(id int identity(1,1) primary key, name nvarchar(20), amount money)\n"
           "insert into t(name, amount) values (N'松溪', 12.5), (N'枫岭', NULL), (N'x''y', 3)\n"
           "use master");
        // Enough rows for the database to span many pages, so progress has steps to report.
        ok("create table BS.dbo.filler(v nvarchar(400))\n"
           "insert into BS.dbo.filler values (replicate(N'填', 400))");
        for (int i = 0; i < 6; ++i)
            ok("insert into BS.dbo.filler select v from BS.dbo.filler");
    }

    std::vector<std::string> table(tdslite::Session &session)
    {
        return rows(session, "select id, name, amount from BS.dbo.t order by id");
    }
};

TEST_F(BackupRestore, RestoreGivesBackTheTablesForEverySession)
{
    auto other = open("BS");
    const auto before = table(*session_);
    const auto fillerBefore = rows("select count(*) from BS.dbo.filler");
    ok(kToolBackup);
    EXPECT_TRUE(std::filesystem::is_regular_file(directory_ / "backup" / "BS_copy.bak"));

    ok(*other,
       "update t set name = N'改' where id = 1\ndelete from t where id = 2\n"
       "insert into t(name) values (N'new')\ndelete from filler\n"
       "create table later(v int)");
    ASSERT_NE(table(*session_), before);

    auto restore = ok("ALTER DATABASE [BS] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;\n"
                      "RESTORE DATABASE [BS] FROM DISK = N'BS_copy.bak' WITH REPLACE;\n"
                      "ALTER DATABASE [BS] SET MULTI_USER");
    EXPECT_THAT(numbers(restore.notices), ElementsAre(4035, 3014));
    EXPECT_EQ(table(*session_), before);
    EXPECT_EQ(table(*other), before);
    EXPECT_EQ(rows(*other, "select count(*) from filler"), fillerBefore);
    EXPECT_EQ(run(*other, "select * from later").errors.at(0).number, 208);
    // Identity goes on from where it stood when the backup was taken.
    ok(*other, "insert into t(name) values (N'after')");
    EXPECT_THAT(rows(*other, "select max(id) from t"), ElementsAre("4"));
    EXPECT_THAT(rows(*other, "select db_name(), db_id()"),
                ElementsAre(rows("select 'BS', db_id('BS')").at(0)));
}

TEST_F(BackupRestore, ToolBackupSendsProgressPagesAndCompletion)
{
    auto sink = ok(kToolBackup);
    std::vector<int> percents;
    for (const auto &m : sink.notices)
        if (m.number == 3211)
            percents.push_back(std::stoi(m.text));
    ASSERT_GE(percents.size(), 5u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_GE(percents[i] / 10, percents[i - 1] / 10 + 1) << "one message per 10 percent";
    const auto &last = sink.notices;
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2].number, 4035);
    EXPECT_THAT(last[last.size() - 2].text,
                HasSubstr("pages for database 'BS', file 'BS' on file 1."));
    EXPECT_EQ(last.back().number, 3014);
    EXPECT_THAT(last.back().text, HasSubstr("BACKUP DATABASE successfully processed "));
    EXPECT_THAT(last.back().text, HasSubstr(" MB/sec)."));
    for (const auto &m : sink.notices)
        EXPECT_EQ(m.severity, 0);
    EXPECT_EQ(sink.notices[0].text, std::to_string(percents[0]) + " percent processed.");

    auto quiet = ok("BACKUP DATABASE BS TO DISK = N'plain.bak'");
    EXPECT_THAT(numbers(quiet.notices), ElementsAre(4035, 3014));
}

TEST_F(BackupRestore, HistoryInMsdbNamesTheFileWritten)
{
    ok(kToolBackup);
    std::string absolute = (directory_ / "elsewhere.bak").string();
    ok("BACKUP DATABASE BS TO DISK = N'" + absolute + "' WITH COPY_ONLY, NAME = N'夜间', STATS");
    auto history = rows("SELECT f.physical_device_name, s.database_name, s.name, "
                        "CASE WHEN s.backup_size > 0 THEN 1 ELSE 0 END, "
                        "CASE WHEN s.backup_finish_date IS NOT NULL THEN 1 ELSE 0 END "
                        "FROM msdb.dbo.backupmediafamily f "
                        "JOIN msdb.dbo.backupset s ON s.media_set_id = f.media_set_id "
                        "ORDER BY s.media_set_id");
    EXPECT_THAT(history,
                ElementsAre((directory_ / "backup" / "BS_copy.bak").string() + "|BS|NULL|1|1",
                            absolute + "|BS|夜间|1|1"));
    EXPECT_THAT(rows("select db_id('msdb')"), ElementsAre("4"));
}

TEST_F(BackupRestore, FailuresCarryTheServersNumbersInOrder)
{
    ok(kToolBackup);
    struct Case
    {
        std::string batch;
        std::vector<int> errors;
    };
    const std::vector<Case> cases = {
        {"BACKUP DATABASE BS TO DISK = N'/no/such/folder/x.bak' WITH INIT", {3201, 3013}},
        {"BACKUP DATABASE nowhere TO DISK = N'x.bak' WITH INIT", {911, 3013}},
        {"BEGIN TRAN\nBACKUP DATABASE BS TO DISK = N'x.bak' WITH INIT\nCOMMIT", {3021, 3013}},
        {"BEGIN TRAN\nRESTORE DATABASE BS FROM DISK = N'BS_copy.bak' WITH REPLACE\nCOMMIT",
         {3021, 3013}},
        {"RESTORE DATABASE BS FROM DISK = N'missing.bak' WITH REPLACE", {3201, 3013}},
        {"RESTORE DATABASE BS FROM DISK = N'BS_copy.bak'", {3159, 3013}},
        {"BACKUP DATABASE BS TO DISK = N'BS_copy.bak'", {40517}},
        {"BACKUP LOG BS TO DISK = N'x.trn'", {40517}},
        {"BACKUP DATABASE BS TO DISK = N'x.bak' WITH DIFFERENTIAL", {40517}},
        {"BACKUP DATABASE BS TO URL = N'https://x/y.bak'", {40517}},
        {"RESTORE FILELISTONLY FROM DISK = N'BS_copy.bak'", {40517}},
        {"RESTORE DATABASE BS FROM DISK = N'BS_copy.bak' WITH MOVE 'BS' TO '/tmp/x'", {40517}},
        {"ALTER DATABASE BS SET RECOVERY SIMPLE", {40517}},
    };
    for (const auto &c : cases) {
        auto sink = run(c.batch);
        EXPECT_EQ(numbers(sink.errors), c.errors) << c.batch;
    }
    auto missing = run("RESTORE DATABASE BS FROM DISK = N'missing.bak' WITH REPLACE");
    EXPECT_EQ(missing.errors.at(0).text,
              "Cannot open backup device '" + (directory_ / "backup" / "missing.bak").string()
                  + "'. Operating system error 2(The system cannot find the file specified.).");
    EXPECT_EQ(missing.errors.at(1).text, "RESTORE DATABASE is terminating abnormally.");
    auto folder = run("BACKUP DATABASE BS TO DISK = N'/no/such/folder/x.bak' WITH INIT");
    EXPECT_EQ(folder.errors.at(0).text,
              "Cannot open backup device '/no/such/folder/x.bak'. Operating system error "
              "3(The system cannot find the path specified.).");
    EXPECT_FALSE(std::filesystem::exists(directory_ / "backup" / "x.bak"));
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
}

TEST_F(BackupRestore, RestoreIsRefusedWhileAnotherSessionHoldsATransaction)
{
    ok(kToolBackup);
    auto other = open("BS");
    ok(*other, "begin tran\nupdate t set name = N'held' where id = 1");
    auto sink = run("RESTORE DATABASE BS FROM DISK = N'BS_copy.bak' WITH REPLACE");
    EXPECT_THAT(numbers(sink.errors), ElementsAre(3101, 3013));
    ok(*other, "rollback");
    ok("RESTORE DATABASE BS FROM DISK = N'BS_copy.bak' WITH REPLACE");
}

TEST_F(BackupRestore, RestoreUnderANewNameCreatesThatDatabase)
{
    ok(kToolBackup);
    ok("RESTORE DATABASE BS_test FROM DISK = N'BS_copy.bak'");
    EXPECT_EQ(rows("select id, name, amount from BS_test.dbo.t order by id"), table(*session_));
    EXPECT_THAT(rows(*open("BS_test"), "select db_name()"), ElementsAre("BS_test"));
    EXPECT_NE(rows("select db_id('BS_test')"), rows("select db_id('BS')"));
}

TEST_F(BackupRestore, LoginMayBackUpEveryDatabase)
{
    EXPECT_THAT(rows("select has_perms_by_name('BS', 'DATABASE', 'BACKUP DATABASE'), "
                     "has_perms_by_name(db_name(), 'DATABASE', 'backup database'), "
                     "has_perms_by_name('BS.dbo.t', 'OBJECT', 'BACKUP DATABASE'), "
                     "has_perms_by_name('BS', 'DATABASE', 'SELECT'), "
                     "has_perms_by_name('BS', 'DATABASE', 'NO SUCH PERMISSION')"),
                ElementsAre("1|1|NULL|1|NULL"));
}
