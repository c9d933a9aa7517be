// A comparison that cannot be made is never an agreement: a catalogue view the server refuses,
// a table the catalogue does not list, a type that has no byte form, a comparison query that
// fails. Each is its own outcome carrying the server's text. A catalogue the comparison can do
// without (the source's key) only changes how the rows are matched.

#include "db/Error.h"
#include "migration/plan/RunPlan.h"
#include "migration/verify/CopyComparison.h"
#include "tests/migration/CheckLink.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::AnsweringLink;

const CopySpec cards {CopyShape::Plain,
                      QStringLiteral("Card"),
                      QStringLiteral("Card"),
                      {{QStringLiteral("CardNo"), {}}, {QStringLiteral("Photo"), {}}},
                      {}};

// The target's catalogue as the comparison reads it: the columns, no key, no trigger.
QList<QStringList> catalogueAnswer(const QString &query, const QString &photoType)
{
    if (query.contains(QLatin1String("sys.triggers"))
        || query.contains(QLatin1String("is_primary_key")))
        return {};
    if (query.contains(QLatin1String("sys.columns")))
        return {{QStringLiteral("CardNo"), QStringLiteral("varchar"), QStringLiteral("20"),
                 QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Chinese_PRC_CI_AS"),
                 QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")},
                {QStringLiteral("Photo"), photoType, QStringLiteral("-1"), QStringLiteral("0"),
                 QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("1"),
                 QStringLiteral("1")}};
    throw db::Error(QStringLiteral("42000"), 8114,
                    QStringLiteral("Error converting data type varchar to numeric."));
}

struct FailureCase
{
    const char *name;
    std::function<QList<QStringList>(const QString &)> answer;
    const char *expected;
};

class ComparisonImpossible : public testing::TestWithParam<FailureCase>
{
};

TEST_P(ComparisonImpossible, ReportsWhatCouldNotBeDoneWithTheServersText)
{
    AnsweringLink link;
    link.answer = GetParam().answer;
    PlannedBatch batch;
    batch.targetTable = cards.targetTable;
    batch.spec = &cards;
    const CopyComparison comparison = compareCopy(link, batch, QStringLiteral("CS"));
    EXPECT_EQ(comparison.outcome, CopyComparison::Outcome::Impossible);
    EXPECT_EQ(comparison.text, QString::fromUtf8(GetParam().expected));
}

const FailureCase failureCases[] = {
    {"TriggerViewRefused",
     [](const QString &query) {
         if (query.contains(QLatin1String("sys.triggers")))
             throw db::Error(QStringLiteral("42S02"), 208,
                             QStringLiteral("Invalid object name 'sys.triggers'."));
         return catalogueAnswer(query, QStringLiteral("varbinary"));
     },
     "无法逐行核对表 Card：读取目标表结构失败：Invalid object name 'sys.triggers'."},
    {"CatalogueColumnMissing",
     [](const QString &) -> QList<QStringList> {
         throw db::Error(QStringLiteral("42S22"), 207,
                         QStringLiteral("Invalid column name 'collation_name'."));
     },
     "无法逐行核对表 Card：读取目标表结构失败：Invalid column name 'collation_name'."},
    {"TableNotListed", [](const QString &) { return QList<QStringList>(); },
     "无法逐行核对表 Card：目标数据库的目录中没有这张表"},
    {"TypeWithoutByteForm",
     [](const QString &query) { return catalogueAnswer(query, QStringLiteral("xml")); },
     "无法逐行核对表 Card：列 Photo 的类型 xml 不能按字节比对"},
    {"ComparisonQueryFails",
     [](const QString &query) { return catalogueAnswer(query, QStringLiteral("varbinary")); },
     "无法逐行核对表 Card：核对查询失败：Error converting data type varchar to numeric."},
};

INSTANTIATE_TEST_SUITE_P(Cases, ComparisonImpossible, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             return std::string(info.param.name);
                         });

// The source's key read from another database's catalogue, which another engine may refuse:
// while the run's transaction stands, the rows are then compared whole, and the comparison is
// still made; a failure that ended the transaction (a deadlock victim) is never passed over.
struct SourceKeyFailure
{
    const char *name;
    int serverError;
    const char *tranCountAfter;
    CopyComparison::Outcome outcome;
    const char *text; // the start of the outcome's text
};

class SourceKeyUnreadable : public testing::TestWithParam<SourceKeyFailure>
{
};

TEST_P(SourceKeyUnreadable, FallsBackOnlyWhileTheTransactionStands)
{
    const SourceKeyFailure &c = GetParam();
    AnsweringLink link;
    QStringList asked;
    link.answer = [&](const QString &query) -> QList<QStringList> {
        asked << query;
        if (query.contains(QLatin1String("[CS].sys.indexes")))
            throw db::Error(QStringLiteral("42000"), c.serverError,
                            QStringLiteral("Server error %1.").arg(c.serverError));
        if (query.contains(QLatin1String("@@TRANCOUNT")))
            return {{QString::fromLatin1(c.tranCountAfter)}};
        if (query.contains(QLatin1String("qkq_rows")))
            return {{QStringLiteral("0"), QStringLiteral("0")}};
        return catalogueAnswer(query, QStringLiteral("varbinary"));
    };
    PlannedBatch batch;
    batch.targetTable = cards.targetTable;
    batch.spec = &cards;
    const CopyComparison comparison = compareCopy(link, batch, QStringLiteral("CS"));
    EXPECT_EQ(comparison.outcome, c.outcome) << comparison.text.toStdString();
    EXPECT_TRUE(comparison.text.startsWith(QString::fromUtf8(c.text)))
        << comparison.text.toStdString();
    EXPECT_EQ(asked.filter(QStringLiteral("[CS].sys.indexes")).size(), 1)
        << asked.join(u'\n').toStdString();
}

const SourceKeyFailure sourceKeyFailures[] = {
    {"CatalogueRefusedInTheTransaction", 208, "1", CopyComparison::Outcome::Agreed, ""},
    {"DeadlockVictim", 1205, "0", CopyComparison::Outcome::Impossible,
     "无法逐行核对表 Card：核对查询失败：Server error 1205."},
};

INSTANTIATE_TEST_SUITE_P(Cases, SourceKeyUnreadable, testing::ValuesIn(sourceKeyFailures),
                         [](const testing::TestParamInfo<SourceKeyFailure> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qkq
