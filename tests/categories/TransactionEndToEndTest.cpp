// The one-transaction run against tdslite when the server ends its transaction first: a trigger
// of the areas category that commits (and one that commits and begins anew) leaves BS holding
// rows the run wrote, which the run names as committed, counted, never as rolled back, and whose
// identity values it leaves alone; one that rolls back leaves BS as it was. Identity values the
// rolled-back copies drew are put back, for a table that never held a row too. Each is checked
// with the test's own queries on BS.

#include "CategoryRunFixture.h"
#include "Scripts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

struct EndingTrigger
{
    const char *name;
    const char *body;
    bool commits; // whether the rows copied before it stay committed
};

void PrintTo(const EndingTrigger &c, std::ostream *out)
{
    *out << c.name;
}

const EndingTrigger kEndingTriggers[] = {
    {"Commits", "COMMIT TRANSACTION", true},
    // No error at all: only the transaction's number shows that the run's one has ended.
    {"CommitsAndBeginsAgain", "COMMIT TRANSACTION; BEGIN TRANSACTION", true},
    {"RollsBack", "ROLLBACK TRANSACTION", false},
};

class TransactionEndedInATrigger : public testing::TestWithParam<EndingTrigger>
{
protected:
    void SetUp() override
    {
        f.target.execute("CREATE TRIGGER trg_AreaParams_End ON dbo.Park_AreaParams AFTER INSERT AS "
                         + std::string(GetParam().body));
    }

    // Tables whose identity value is behind their own rows: the next insert would collide.
    std::vector<std::string> identitiesBehindTheirRows()
    {
        std::vector<std::string> behind;
        const Rows identities
            = f.target.query("SELECT t.name, c.name FROM sys.identity_columns c JOIN sys.tables t "
                             "ON t.object_id = c.object_id ORDER BY t.name");
        for (const auto &row : identities) {
            const std::string table = row.at(0);
            const std::string column = row.at(1);
            const std::string check = "SELECT CASE WHEN MAX(" + column
                + ") IS NULL OR IDENT_CURRENT('" + table + "') >= MAX(" + column
                + ") THEN 1 ELSE 0 END FROM " + table;
            const std::string ahead = f.target.scalar(check);
            if (ahead == "0")
                behind.push_back(table);
        }
        return behind;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

TEST_P(TransactionEndedInATrigger, NeverSaysRolledBackWhileBSHoldsTheRunsRows)
{
    const std::vector<Rows> before = f.targetSnapshot();
    ASSERT_EQ(f.runAll(), RunOutcome::CopyFailed) << f.op.messages.join(u'\n').toStdString();
    ASSERT_EQ(f.op.messages.size(), 1);
    const QString message = f.op.messages.front();
    const QString log = f.op.log.join(u'\n');
    const std::vector<Rows> after = f.targetSnapshot();

    if (!GetParam().commits) {
        EXPECT_EQ(after, before);
        EXPECT_TRUE(message.contains(QStringLiteral("已全部回滚"))) << message.toStdString();
        EXPECT_TRUE(identitiesBehindTheirRows().empty());
        return;
    }
    EXPECT_FALSE(message.contains(QStringLiteral("已全部回滚"))) << message.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("已全部回滚"))) << log.toStdString();
    // Every table the run changed is named as committed, with its rows, or as changed.
    int changed = 0;
    for (std::size_t i = 0; i < allTargetTables().size(); ++i) {
        if (after.at(i) == before.at(i))
            continue;
        ++changed;
        const QString table = QString::fromStdString(allTargetTables().at(i).name);
        const QRegularExpression named(
            QStringLiteral("(已提交：.*%1 \\d+ 行|%1 已被改动|%1 可能已提交)")
                .arg(QRegularExpression::escape(table)));
        EXPECT_TRUE(named.match(message).hasMatch()) << table.toStdString() << "\n"
                                                     << message.toStdString();
    }
    EXPECT_GT(changed, 1) << "the earlier categories' copies stay committed";
    // The last category never ran: the run stopped at once.
    EXPECT_EQ(after.back(), before.back());
    EXPECT_TRUE(identitiesBehindTheirRows().empty());
    EXPECT_FALSE(log.contains(QStringLiteral("已恢复"))) << "no committed table is reseeded";
}

INSTANTIATE_TEST_SUITE_P(Triggers, TransactionEndedInATrigger, testing::ValuesIn(kEndingTriggers),
                         [](const auto &info) { return std::string(info.param.name); });

// A fresh BS: a table that never held a row (emptied by TRUNCATE, its last value NULL again).
// The copy draws values, the run rolls back, and the next row takes the seed again.
TEST(IdentityOfANeverUsedTable, TakesTheSeedAgainAfterARolledBackRun)
{
    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
    f.target.execute("TRUNCATE TABLE Pub_CardInfo");
    ASSERT_EQ(f.target.scalar("SELECT CONVERT(varchar(20), last_value) FROM sys.identity_columns "
                              "WHERE object_id = OBJECT_ID('Pub_CardInfo')"),
              "NULL");
    f.target.execute("CREATE TRIGGER trg_AreaParams_End ON dbo.Park_AreaParams AFTER INSERT AS "
                     "ROLLBACK TRANSACTION");
    ASSERT_EQ(f.runAll(), RunOutcome::CopyFailed) << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.target.count("Pub_CardInfo"), 0);

    const std::string seed
        = f.target.scalar("SELECT CONVERT(varchar(20), IDENT_SEED('Pub_CardInfo'))");
    f.target.execute(
        "INSERT INTO Pub_CardInfo (CardID, CardNo, HasSend) VALUES (999999, 'NEW-1', 0)");
    EXPECT_EQ(f.target.scalar("SELECT CONVERT(varchar(20), AutoID) FROM Pub_CardInfo"), seed)
        << f.op.log.join(u'\n').toStdString();
}

} // namespace
} // namespace qkq::testing_categories
