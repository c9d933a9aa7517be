// The precision and scale of decimal columns, which the number rules need: read on each side, and
// where a side's server refuses the query the rules go unchecked with a warning carrying its text,
// never a pass. One copy S.D decimal(12,4) → T.D decimal(10,2): four integer digits fewer and two
// decimals fewer, so both the range rule and the rounding rule apply once the shapes are read.

#include "CheckLink.h"
#include "OneCopyPlan.h"
#include "db/Error.h"
#include "migration/check/DataCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qkq {
namespace {

using testing_support::AnsweringLink;
using testing_support::OneCopyPlan;

const QString kServerText = QStringLiteral("Invalid column name 'precision'.");
const char *const kShapesNotRead = "无法读取 decimal 和 numeric 列的精度和小数位数";
const char *const kOutOfRange = "2 行的值超出列的类型 decimal(10,2) 的范围";
const char *const kRounded = "2 行的值的小数多于 2 位，存入列的类型 decimal(10,2) 时会被四舍五入";

enum class Refusing { Neither, Source, Target };

TableShape withDecimal(const char *name)
{
    return {QString::fromUtf8(name),
            {{QStringLiteral("K"), QStringLiteral("int"), 4},
             {QStringLiteral("D"), QStringLiteral("decimal"), 9}},
            {}};
}

class DecimalShapesRead : public testing::TestWithParam<Refusing>
{
protected:
    // A side's answers: its decimal column's shape, or the refusal; on the target two offending
    // rows for every rule counted, and their key.
    static QList<QStringList> answer(const QString &query, const char *table, int precision,
                                     int scale, bool refuses)
    {
        if (query.contains(QStringLiteral("c.precision"))) {
            if (refuses)
                throw db::Error(QStringLiteral("42S22"), 207, kServerText);
            return {{QString::fromUtf8(table), QStringLiteral("D"), QString::number(precision),
                     QString::number(scale)}};
        }
        if (query.contains(QStringLiteral("sum(case when")))
            return {QStringList(query.count(QStringLiteral("sum(case when")), QStringLiteral("2"))};
        if (query.contains(QStringLiteral("select top 5")))
            return {{QStringLiteral("7")}};
        return {};
    }

    OneCopyPlan one {{{QStringLiteral("K"), {}}, {QStringLiteral("D"), {}}},
                     withDecimal("S"),
                     withDecimal("T")};
};

bool anySays(const QList<Finding> &findings, const char *says)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [&](const Finding &f) { return f.text.contains(QString::fromUtf8(says)); });
}

TEST_P(DecimalShapesRead, OrTheRulesNeedingThemAreNamedAsNotChecked)
{
    const Refusing refusing = GetParam();
    AnsweringLink conCS;
    AnsweringLink conBS;
    conCS.answer = [&](const QString &query) {
        return answer(query, "S", 12, 4, refusing == Refusing::Source);
    };
    conBS.answer = [&](const QString &query) {
        return answer(query, "T", 10, 2, refusing == Refusing::Target);
    };
    const QList<Finding> findings = checkRunAndData(conCS, conBS, one.plan, one.catalogues);
    const std::string lines = findingLines(findings).toStdString();

    EXPECT_EQ(anySays(findings, kOutOfRange), refusing == Refusing::Neither) << lines;
    EXPECT_EQ(anySays(findings, kRounded), refusing == Refusing::Neither) << lines;
    if (refusing == Refusing::Neither) {
        EXPECT_TRUE(hasErrors(findings)) << lines;
        return;
    }
    const auto named = std::find_if(findings.cbegin(), findings.cend(), [](const Finding &f) {
        return f.text.contains(QString::fromUtf8(kShapesNotRead));
    });
    ASSERT_NE(named, findings.cend()) << lines;
    EXPECT_EQ(named->severity, Severity::Warning);
    EXPECT_EQ(named->database, refusing == Refusing::Source ? QStringLiteral("CS")
                                                            : QStringLiteral("BS"));
    EXPECT_TRUE(named->text.contains(kServerText)) << lines;
    const QString report = reviewText(checkReview(one.plan, findings));
    EXPECT_FALSE(report.contains(QStringLiteral("检查通过"))) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DataCheck, DecimalShapesRead,
                         testing::Values(Refusing::Neither, Refusing::Source, Refusing::Target),
                         [](const auto &info) {
                             return std::string(info.param == Refusing::Neither ? "Answered"
                                                    : info.param == Refusing::Source
                                                    ? "RefusedOnTheSource"
                                                    : "RefusedOnTheTarget");
                         });

} // namespace
} // namespace qkq
