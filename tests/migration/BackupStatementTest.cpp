// The backup statement a run sends before its first change: the file name the server writes,
// and the quoting where the database's and the file's names go into the statement.

#include "migration/plan/BackupStatement.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/plan/PlanText.h"
#include "migration/plan/RunPlan.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

const QDateTime takenAt(QDate(2026, 3, 9), QTime(7, 5, 4));

struct NameCase
{
    const char16_t *database;
    const char16_t *fileName;
    const char16_t *statement;
};

class BackupStatementFor : public testing::TestWithParam<NameCase>
{
};

TEST_P(BackupStatementFor, NamesTheFileAndQuotesBothNames)
{
    const NameCase &c = GetParam();
    const BackupStatement backup = backupStatement(QString::fromUtf16(c.database), takenAt);
    EXPECT_EQ(backup.fileName, QString::fromUtf16(c.fileName));
    EXPECT_EQ(backup.text, QString::fromUtf16(c.statement));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BackupStatementFor,
    testing::Values(
        NameCase {u"BS松溪商城", u"BS松溪商城_20260309_070504.bak",
                  u"BACKUP DATABASE [BS松溪商城] TO DISK = N'BS松溪商城_20260309_070504.bak' "
                  u"WITH COPY_ONLY, INIT, STATS = 10"},
        // Every character a Windows file name cannot hold becomes _, in the file name only.
        NameCase {u"a<b>c:d\"e/f\\g|h?i*j", u"a_b_c_d_e_f_g_h_i_j_20260309_070504.bak",
                  u"BACKUP DATABASE [a<b>c:d\"e/f\\g|h?i*j] TO DISK = "
                  u"N'a_b_c_d_e_f_g_h_i_j_20260309_070504.bak' WITH COPY_ONLY, INIT, STATS = 10"},
        NameCase {u"tab\there\x01", u"tab_here__20260309_070504.bak",
                  u"BACKUP DATABASE [tab\there\x01] TO DISK = N'tab_here__20260309_070504.bak' "
                  u"WITH COPY_ONLY, INIT, STATS = 10"},
        // ] is doubled inside the brackets, ' inside the literal; both are allowed in a file.
        NameCase {u"BS]x'y", u"BS]x'y_20260309_070504.bak",
                  u"BACKUP DATABASE [BS]]x'y] TO DISK = N'BS]x''y_20260309_070504.bak' "
                  u"WITH COPY_ONLY, INIT, STATS = 10"}));

TEST(BackupFileName, ChangesWithEverySecond)
{
    EXPECT_NE(backupFileName(QStringLiteral("BS"), takenAt),
              backupFileName(QStringLiteral("BS"), takenAt.addSecs(1)));
}

RunRequest everyCategory(bool backup)
{
    RunRequest request;
    request.csDbName = QStringLiteral("CS");
    request.bsDbName = QStringLiteral("BS");
    for (const Category &category : standardCatalogue())
        request.categories << category.id;
    request.backupTarget = backup;
    return request;
}

TEST(BackupInThePreview, ComesAfterTheSourceProbeAndBeforeTheFirstTargetBatch)
{
    const RunPlan plan = planRun(standardCatalogue(), everyCategory(true), {}, takenAt);
    ASSERT_TRUE(plan.backup);
    const QString text = previewText(plan);
    const qsizetype backup = text.indexOf(plan.backup->text);
    ASSERT_GE(backup, 0);
    EXPECT_GT(backup, text.indexOf(QStringLiteral("在源库执行的查询")));
    EXPECT_LT(backup, text.indexOf(QStringLiteral("在目标库执行")));
    EXPECT_EQ(text.count(QStringLiteral("BACKUP DATABASE")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("不在任何事务中")));
}

TEST(BackupInThePreview, IsLeftOutWhenUntickedOrWhenNothingChanges)
{
    EXPECT_FALSE(planRun(standardCatalogue(), everyCategory(false), {}).backup);
    RunRequest nothing = everyCategory(true);
    nothing.categories.clear();
    EXPECT_FALSE(planRun(standardCatalogue(), nothing, {}).backup);
    EXPECT_FALSE(previewText(planRun(standardCatalogue(), everyCategory(false), {}))
                     .contains(QStringLiteral("BACKUP")));
}

} // namespace
} // namespace qkq
