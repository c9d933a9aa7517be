// What the check does when the server refuses one of its queries: the rules that needed the answer
// are named as not checked with the server's text, every other rule still runs, and the report
// never says the check passed. One copy S → T meets every kind of rule; the links answer as a
// server would, with rows that break each rule ("dirty") or with none ("clean").

#include "CheckLink.h"
#include "OneCopyPlan.h"
#include "db/Error.h"
#include "migration/check/DataCheck.h"
#include "migration/check/KeyIndexes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qkq {
namespace {

using testing_support::AnsweringLink;
using testing_support::OneCopyPlan;

const QString kServerText = QStringLiteral("Invalid object name 'sys.somewhere'.");

// What each rule's finding says, when the rows break it.
const char *const kLength = "行的值超出列的宽度";
const char *const kNull = "不允许为空";
const char *const kLossy = "代码页中没有的字符";
const char *const kDuplicate = "在唯一索引 UX_T_K（K）上重复";
const char *const kTrigger = "上有触发器 TR_T";
const char *const kForeignKey = "违反外键约束 FK_T_R";
const char *const kCheck = "不满足检查约束 CK_T";
// The declared types' warning, which the data replaces where it could be read.
const char *const kDeclaredWidth = "比源数据库 CS 的表 S 的列 Name（nvarchar(20)）窄";
const char *const kEveryRule[]
    = {kLength, kNull, kLossy, kDuplicate, kForeignKey, kCheck, kTrigger};

struct FailureCase
{
    const char *name;
    const char *failingQuery; // a part of the one query the target refuses; empty for none
    const char *collation; // the collation sys.columns gives T.Name
    const char *named; // what the warning says was not checked
    std::vector<const char *> lost; // the rules that cannot run without the answer
    bool keepsDeclaredWidths = false; // the copy's rows were not read
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class OneQueryRefused : public testing::TestWithParam<FailureCase>
{
protected:
    OneQueryRefused()
        : one {{{QStringLiteral("K"), {}}, {QStringLiteral("Name"), {}}, {QStringLiteral("V"), {}}},
               {QStringLiteral("S"),
                {{QStringLiteral("K"), QStringLiteral("int"), 4},
                 {QStringLiteral("Name"), QStringLiteral("nvarchar"), 40},
                 {QStringLiteral("V"), QStringLiteral("int"), 4}},
                {}},
               {QStringLiteral("T"),
                {{QStringLiteral("K"), QStringLiteral("int"), 4},
                 {QStringLiteral("Name"), QStringLiteral("varchar"), 10},
                 {QStringLiteral("V"), QStringLiteral("int"), 4, false}},
                {}}}
    {
    }

    // The target's answers; a query no rule matches finds nothing.
    QList<QStringList> targetAnswers(const QString &query, bool dirty) const
    {
        const FailureCase &c = GetParam();
        if (*c.failingQuery && query.contains(QString::fromUtf8(c.failingQuery)))
            throw db::Error(QStringLiteral("42S02"), 208, kServerText);
        const auto has = [&](const char *part) { return query.contains(QString::fromUtf8(part)); };
        const QString count = dirty ? QStringLiteral("2") : QStringLiteral("0");
        if (has("SERVERPROPERTY('ProductVersion')"))
            return {{QStringLiteral("16.0.4135.4")}};
        if (has("compatibility_level"))
            return {{QStringLiteral("160")}};
        if (has("sys.indexes"))
            return {{QStringLiteral("T"), QStringLiteral("UX_T_K"), QStringLiteral("2"),
                     QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("K")}};
        if (has("c.collation_name"))
            return {{QStringLiteral("T"), QStringLiteral("Name"), QString::fromUtf8(c.collation)}};
        if (has("sys.triggers"))
            return dirty ? QList<QStringList> {{QStringLiteral("T"), QStringLiteral("TR_T")}}
                         : QList<QStringList> {};
        if (has("sys.foreign_keys"))
            return {{QStringLiteral("FK_T_R"), QStringLiteral("T"), QStringLiteral("R"),
                     QStringLiteral("7"), QStringLiteral("K"), QStringLiteral("Id"),
                     QStringLiteral("0")}};
        if (has("sys.check_constraints"))
            return {{QStringLiteral("T"), QStringLiteral("CK_T"), QString(),
                     QStringLiteral("([K]>(0))")}};
        if (has("sum(case when")) // the rules counted together: length, NULL, lossy text
            return {{count, count, count, count}};
        if (has("count_big(*), sum(copies)"))
            return {{count, dirty ? QStringLiteral("4") : QString()}};
        if (has("select top 5 * from (")) // the duplicate keys
            return {{QStringLiteral("1"), QStringLiteral("2")}};
        if (has("select count_big(*) from")) // a constraint's rows
            return {{count}};
        if (has("select top 5")) // the keys of the rows found
            return {{QStringLiteral("7")}};
        return {};
    }

    QList<Finding> check(bool dirty)
    {
        AnsweringLink conCS;
        AnsweringLink conBS;
        conBS.answer = [&](const QString &query) { return targetAnswers(query, dirty); };
        const QList<Finding> findings = checkRunAndData(conCS, conBS, plan, one.catalogues);
        targetQueries = conBS.queries;
        return findings;
    }

    OneCopyPlan one;
    RunPlan &plan = one.plan;
    QStringList targetQueries;
};

bool anySays(const QList<Finding> &findings, const char *says)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [&](const Finding &f) { return f.text.contains(QString::fromUtf8(says)); });
}

TEST_P(OneQueryRefused, CostsOnlyTheRulesNeedingItsAnswerAndNamesThem)
{
    const FailureCase &c = GetParam();
    const QList<Finding> findings = check(true);
    const QString lines = findingLines(findings);

    const auto named = std::find_if(findings.cbegin(), findings.cend(), [&](const Finding &f) {
        return f.text.contains(QString::fromUtf8(c.named));
    });
    ASSERT_NE(named, findings.cend()) << lines.toStdString();
    EXPECT_EQ(named->severity, Severity::Warning);
    EXPECT_EQ(named->database, QStringLiteral("BS"));
    if (*c.failingQuery)
        EXPECT_TRUE(named->text.contains(kServerText)) << named->text.toStdString();

    for (const QString &query : targetQueries)
        EXPECT_FALSE(query.contains(QStringLiteral("drop table"))) << query.toStdString();
    for (const char *rule : kEveryRule) {
        const bool lost = std::find(c.lost.cbegin(), c.lost.cend(), rule) != c.lost.cend();
        EXPECT_EQ(anySays(findings, rule), !lost) << rule << "\n" << lines.toStdString();
    }
    EXPECT_EQ(anySays(findings, kDeclaredWidth), c.keepsDeclaredWidths) << lines.toStdString();
}

TEST_P(OneQueryRefused, IsNeverAPassEvenWhereEveryOtherRuleFindsNothing)
{
    const FailureCase &c = GetParam();
    const QList<Finding> findings = check(false);
    const QString lines = findingLines(findings);
    ASSERT_TRUE(anySays(findings, c.named)) << lines.toStdString();
    EXPECT_FALSE(hasErrors(findings)) << lines.toStdString();
    const QString report = reviewText(checkReview(plan, findings));
    EXPECT_FALSE(report.contains(QStringLiteral("检查通过"))) << report.toStdString();
    EXPECT_TRUE(report.startsWith(QStringLiteral("检查只发现警告"))) << report.toStdString();
}

const FailureCase failures[] = {
    {"UniqueIndexes", "sys.indexes", "Chinese_PRC_CI_AS", "无法读取唯一索引（", {kDuplicate}},
    {"Collations", "c.collation_name", "Chinese_PRC_CI_AS", "无法读取列的排序规则（", {kLossy}},
    {"Triggers", "sys.triggers", "Chinese_PRC_CI_AS", "无法读取触发器（", {kTrigger}},
    {"ForeignKeys", "sys.foreign_keys", "Chinese_PRC_CI_AS", "无法读取外键约束（", {kForeignKey}},
    {"CheckConstraints",
     "sys.check_constraints",
     "Chinese_PRC_CI_AS",
     "无法读取检查约束（",
     {kCheck}},
    // The copy's rows cannot be counted: the width, NULL and code page rules.
    {"TheCopysRows",
     "sum(case when",
     "Chinese_PRC_CI_AS",
     "无法读取将导入的数据（",
     {kLength, kNull, kLossy},
     true},
    {"OneIndexsDuplicates",
     "count_big(*), sum(copies)",
     "Chinese_PRC_CI_AS",
     "未检查将导入的行在唯一索引 UX_T_K（K）上是否重复",
     {kDuplicate}},
    {"OneForeignKeysRows",
     "not exists (select 1 from dbo.[R]",
     "Chinese_PRC_CI_AS",
     "未检查外键约束 FK_T_R（",
     {kForeignKey}},
    {"OneCheckConstraintsRows",
     "not ([K]>(0))",
     "Chinese_PRC_CI_AS",
     "未检查检查约束 CK_T（",
     {kCheck}},
    // Read, yet not fit to follow COLLATE in a query.
    {"ACollationNameThatIsNoName",
     "",
     "Chinese_PRC_CI_AS; drop table T --",
     "排序规则名称 Chinese_PRC_CI_AS; drop table T -- 含有",
     {kLossy}},
};

INSTANTIATE_TEST_SUITE_P(DataCheck, OneQueryRefused, testing::ValuesIn(failures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CollationNames, GoIntoTheQueriesOnlyWhenLettersDigitsAndUnderscores)
{
    for (const char *usable : {"Chinese_PRC_CI_AS", "Latin1_General_100_CI_AS_SC_UTF8"})
        EXPECT_TRUE(isUsableCollationName(QString::fromUtf8(usable))) << usable;
    for (const char *unusable : {"", "Chinese_PRC_CI_AS ", "a]b", "a'b", "x;drop", "排序"})
        EXPECT_FALSE(isUsableCollationName(QString::fromUtf8(unusable))) << unusable;
}

// SQL Server 2005 has no filtered indexes: its sys.indexes has no filter_definition to read.
TEST(KeyIndexQuery, ReadsTheFilterOnlyWhereTheServerHasFilteredIndexes)
{
    const QStringList tables = {QStringLiteral("T")};
    for (const int major : {9, 10, 16, 0}) {
        const QString query = keyIndexQuery(tables, indexFiltersOf(major));
        EXPECT_EQ(query.contains(QStringLiteral("filter_definition")), major != 9) << major;
    }
    TableKeys keys;
    addKeyIndexRows(keys,
                    {{QStringLiteral("T"), QStringLiteral("PK_T"), QStringLiteral("1"),
                      QStringLiteral("1"), QStringLiteral("0"), QString(), QStringLiteral("K")}});
    ASSERT_NE(keys.primaryKey(QStringLiteral("t")), nullptr);
    EXPECT_TRUE(keys.primaryKey(QStringLiteral("t"))->filter.isEmpty());
}

} // namespace
} // namespace qkq
