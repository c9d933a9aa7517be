// What the run says BS holds once the server ended its transaction first: each table told by its
// rows before its copy, after it and now, and the words that follow from them. "Rolled back" only
// where every table shows it.

#include "migration/execute/TransactionEnding.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

struct FateCase
{
    const char *name;
    qint64 before;
    std::optional<qint64> written;
    qint64 now;
    TableFate fate;
};

class TableFateFromCounts : public testing::TestWithParam<FateCase>
{
};

TEST_P(TableFateFromCounts, IsToldOnlyWhereTheCountsDiffer)
{
    const FateCase &c = GetParam();
    EXPECT_EQ(fateOf(CountedTable {QStringLiteral("T"), {}, c.before, c.written}, c.now), c.fate);
}

const FateCase fateCases[] = {
    {"HoldsWhatTheCopyWrote", 2, 5, 5, TableFate::Committed},
    {"HoldsWhatItHeldBefore", 2, 5, 2, TableFate::RolledBack},
    {"EmptiedByTheCopyAndBackAgain", 4, 0, 4, TableFate::RolledBack},
    {"NeitherBeforeNorAfter", 2, 5, 3, TableFate::Changed},
    {"CopyLeftTheSameCount", 5, 5, 5, TableFate::Undecided},
    {"SameCountButChangedSince", 5, 5, 0, TableFate::Changed},
    // The copy in flight when the transaction ended: only a change of count tells.
    {"InFlightUnchanged", 3, std::nullopt, 3, TableFate::Undecided},
    {"InFlightChanged", 3, std::nullopt, 0, TableFate::Changed},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableFateFromCounts, testing::ValuesIn(fateCases),
                         [](const auto &info) { return std::string(info.param.name); });

SettledTable settled(const char *table, qint64 before, qint64 written, std::optional<qint64> now,
                     TableFate fate)
{
    return {{QString::fromLatin1(table), {}, before, written}, now, fate};
}

// The tables of one transaction share its fate where some tables' counts tell it.
struct SharedFateCase
{
    const char *name;
    QList<TableFate> told; // each table's fate by its own counts, in copy order
    QList<TableFate> shared;
};

class TablesOfOneTransaction : public testing::TestWithParam<SharedFateCase>
{
};

TEST_P(TablesOfOneTransaction, ShareItsFateWhereTheCountsTellIt)
{
    QList<SettledTable> tables;
    for (const TableFate fate : GetParam().told)
        tables << settled("T", 1, 1, 1, fate);
    shareTheTransactionsFate(tables);
    QList<TableFate> shared;
    for (const SettledTable &table : tables)
        shared << table.fate;
    EXPECT_EQ(shared, GetParam().shared);
}

using F = TableFate;
const SharedFateCase sharedFateCases[] = {
    {"RolledBackTellsTheRest",
     {F::Undecided, F::RolledBack, F::Undecided},
     {F::RolledBack, F::RolledBack, F::RolledBack}},
    // The last copy may have gone on in a transaction a trigger began: only its counts tell.
    {"CommittedTellsAllButTheLast",
     {F::Undecided, F::Committed, F::Undecided},
     {F::Committed, F::Committed, F::Undecided}},
    {"ContradictionTellsNothing",
     {F::Committed, F::Undecided, F::RolledBack},
     {F::Committed, F::Undecided, F::RolledBack}},
    {"NothingToldStaysUnknown", {F::Undecided, F::Changed}, {F::Undecided, F::Changed}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TablesOfOneTransaction, testing::ValuesIn(sharedFateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TransactionEnding, SaysRolledBackOnlyWhenEveryTableWas)
{
    TransactionEnding ending;
    ending.how = TransactionEnding::How::EndedOnTheServer;
    ending.tables = {settled("A", 0, 3, 0, TableFate::RolledBack),
                     settled("B", 1, 4, 1, TableFate::RolledBack)};
    EXPECT_EQ(ending.lines(),
              QStringList {QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同")});
    EXPECT_EQ(ending.outcomeWords(), QStringLiteral("已全部回滚"));
    EXPECT_EQ(ending.rolledBackTables(), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));

    ending.tables << settled("C", 2, 2, 2, TableFate::Undecided);
    ending.tables.prepend(settled("Z", 0, 7, 7, TableFate::Committed));
    ending.why
        = QStringLiteral("The transaction ended in the trigger. The batch has been aborted.");
    const QString text = ending.lines().join(u'\n');
    EXPECT_FALSE(text.contains(QStringLiteral("已全部回滚"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("已提交：Z 7 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("已回滚：A、B"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("C 可能已提交"))) << text.toStdString();
    EXPECT_TRUE(text.contains(ending.why)) << text.toStdString();
    EXPECT_EQ(ending.rolledBackTables(), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(ending.outcomeWords(), QStringLiteral("BS数据库有表已提交，并非全部回滚"));
}

// A COMMIT whose answer never came: nothing counted is a table that may have been committed.
TEST(TransactionEnding, AnUncountedTableAfterAFailedCommitIsNamedAsPossiblyCommitted)
{
    TransactionEnding ending;
    ending.how = TransactionEnding::How::CommitFailed;
    ending.uncounted = QStringLiteral("Login timeout expired");
    ending.tables = {settled("A", 0, 3, std::nullopt, TableFate::Undecided)};
    const QString text = ending.lines().join(u'\n');
    EXPECT_TRUE(text.startsWith(QStringLiteral("提交时出错，服务器可能已经提交")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("A 可能已提交：未能读取其现有行数（Login timeout expired）")))
        << text.toStdString();
    EXPECT_EQ(ending.outcomeWords(), QStringLiteral("BS数据库有表可能已提交，并非全部回滚"));
    EXPECT_TRUE(ending.rolledBackTables().isEmpty());
}

} // namespace
} // namespace qkq
