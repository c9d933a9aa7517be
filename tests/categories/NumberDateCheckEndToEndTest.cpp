// The check of numbers, dates and text the target column's type would change, against tdslite
// loaded with the fixture databases. The areas' copy carries Used across as it is; each case gives it
// another type on each side and values by Total (200, 300, 400). A value the target would round,
// cut or drop the time of is a warning naming its rows, and the run then stores what the warning
// said; a value outside the target's range is an error and the run is refused with neither
// database changed; values that fit exactly are no finding.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

enum class Expect { Nothing, Warning, Error };

struct NumberDateCase
{
    const char *name;
    const char *sourceType;
    const char *targetType;
    std::array<const char *, 3> values; // for the rows of Total 200, 300 and 400
    Expect expect;
    std::vector<int> offendingTotals; // the rows the finding names
    const char *says; // more the finding must say
    const char *stored; // Used in the target after the run as text (dates in style 121), by Total
};

void PrintTo(const NumberDateCase &c, std::ostream *out)
{
    *out << c.name;
}

const NumberDateCase cases[] = {
    {"DecimalIntoFewerDecimals", "decimal(12,4)", "decimal(12,2)", {"1.2345", "2.5000", "-3.1450"},
     Expect::Warning, {200, 400}, "小数多于 2 位", "1.23|2.50|-3.15"},
    {"DecimalThatFitsFewerDecimals", "decimal(12,4)", "decimal(8,2)", {"1.2500", "2.5000", "-3"},
     Expect::Nothing, {}, "", "1.25|2.50|-3.00"},
    {"DecimalPastThePrecision", "decimal(12,4)", "decimal(5,2)", {"999.9960", "5", "-1234.5"},
     Expect::Error, {200, 400}, "超出列的类型 decimal(5,2) 的范围", ""},
    {"FloatIntoDecimal", "float", "decimal(10,2)", {"1.125", "2.5", "3"}, Expect::Warning, {200},
     "小数多于 2 位", "1.13|2.50|3.00"},
    {"FloatPastDecimal", "float", "decimal(6,2)", {"1e4", "2.5", "-1e9"}, Expect::Error, {200, 400},
     "超出列的类型 decimal(6,2) 的范围", ""},
    {"DecimalIntoInt", "decimal(10,2)", "int", {"12.50", "7.00", "-3.75"}, Expect::Warning,
     {200, 400}, "小数部分会被舍去", "12|7|-3"},
    {"MoneyIntoInt", "money", "int", {"12.50", "7", "-3.25"}, Expect::Warning, {200, 400},
     "四舍五入为整数", "13|7|-3"},
    {"DecimalPastInt", "decimal(14,2)", "int", {"3000000000", "7", "-2147483649.50"}, Expect::Error,
     {200, 400}, "超出列的类型 int 的范围", ""},
    {"IntPastTinyint", "int", "tinyint", {"256", "255", "-1"}, Expect::Error, {200, 400},
     "超出列的类型 tinyint 的范围", ""},
    {"IntThatFitsSmallint", "int", "smallint", {"32767", "0", "-32768"}, Expect::Nothing, {}, "",
     "32767|0|-32768"},
    {"FloatPastBigint", "float", "bigint", {"1e19", "1", "-1e19"}, Expect::Error, {200, 400},
     "超出列的类型 bigint 的范围", ""},
    {"MoneyPastSmallmoney", "money", "smallmoney", {"214748.3648", "214748.3647", "-214748.3648"},
     Expect::Error, {200}, "超出列的类型 smallmoney 的范围", ""},
    {"DatetimeIntoSmalldatetime", "datetime", "smalldatetime",
     {"'2024-03-01 08:00:29.997'", "'2024-03-01 08:00'", "'2024-03-01 08:00:30'"}, Expect::Warning,
     {200, 400}, "四舍五入到分钟",
     "2024-03-01 08:00:00.000|2024-03-01 08:00:00.000|2024-03-01 08:01:00.000"},
    {"DatetimePastSmalldatetime", "datetime", "smalldatetime",
     {"'2079-06-06 23:59:29.999'", "'2079-06-06 23:59'", "'1899-12-31 23:00'"}, Expect::Error,
     {200, 400}, "超出列的类型 smalldatetime 的范围", ""},
    {"DatetimeIntoDate", "datetime", "date",
     {"'2024-03-01'", "'2024-03-01 12:00'", "'2024-03-02 00:00:00.003'"}, Expect::Warning,
     {300, 400}, "时间部分会被舍去",
     "2024-03-01|2024-03-01|2024-03-02"},
    {"MidnightsIntoDate", "datetime", "date", {"'2024-03-01'", "'2024-03-02'", "NULL"},
     Expect::Nothing, {}, "", "2024-03-01|2024-03-02|NULL"},
    {"FloatIntoReal", "float", "real", {"0.1", "0.5", "-2"}, Expect::Warning, {200},
     "存入列的类型 real 时会被舍入", "0.1|0.5|-2"},
    {"FloatPastReal", "float", "real", {"1e39", "1", "-1e39"}, Expect::Error, {200, 400},
     "超出列的类型 real 的范围", ""},
    {"IntIntoBit", "int", "bit", {"2", "1", "0"}, Expect::Warning, {200}, "会变为 1", "1|1|0"},
    // Text is tried as the column's own decimal(8,2): '1e5' is no decimal (8114) and
    // 123456789.5 needs nine integer digits (8115); '1.006' keeps three decimals and is rounded.
    {"TextPastTheDecimal", "nvarchar(20)", "decimal(8,2)", {"N'1e5'", "N'2.5'", "N'123456789.5'"},
     Expect::Error, {200, 400}, "不能转换为列的类型 decimal(8,2)", ""},
    {"TextWithMoreDecimals", "nvarchar(20)", "decimal(8,2)", {"N'1.006'", "N'2.5'", "N'-3'"},
     Expect::Warning, {200}, "小数多于 2 位", "1.01|2.50|-3.00"},
};

class NumbersAndDates : public testing::TestWithParam<NumberDateCase>
{
protected:
    std::vector<Rows> both()
    {
        return {f.source.query("SELECT * FROM Park_AreaParams ORDER BY Total"),
                f.target.query("SELECT * FROM Park_AreaParams ORDER BY Total")};
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

TEST_P(NumbersAndDates, AreFoundWithTheirRowsAndKeys)
{
    const NumberDateCase &c = GetParam();
    if (!f.server.isTdslite() && std::string_view(c.name) == "MoneyIntoInt")
        GTEST_SKIP() << "the real engine stores money in an int column truncated (12.5 as 12); "
                        "SQL Server rounds it (13), which is what this case asserts";
    SKIP_FOR_OPEN_FAULT(!f.server.isTdslite()
                            && std::string_view(c.name).ends_with("FewerDecimals"),
                        "on a server that reports catalogue names in another case, DecimalShapes "
                        "reads no precision and scale for the column, and the rounding rule makes "
                        "no rule and says nothing (the real engine also reads the narrowed "
                        "column's values back with the source's scale: not settled yet)");
    // The real engine cannot change a column from datetime to date or smalldatetime in place.
    RUN_OR_SKIP_WHERE_REFUSED(f.server, f.source,
                              std::string("ALTER TABLE Park_AreaParams ALTER COLUMN Used ")
                                  + c.sourceType + " NULL");
    RUN_OR_SKIP_WHERE_REFUSED(f.server, f.target,
                              std::string("ALTER TABLE Park_AreaParams ALTER COLUMN Used ")
                                  + c.targetType + " NULL");
    for (int i = 0; i < 3; ++i)
        f.source.execute(std::string("UPDATE Park_AreaParams SET Used = ") + c.values[i]
                         + " WHERE Total = " + std::to_string(200 + 100 * i));

    f.op.ticked = {CategoryId::Areas};
    const JobResult result = f.check();
    const std::string lines = findingLines(result.findings).toStdString();
    if (c.expect == Expect::Nothing) {
        EXPECT_TRUE(result.findings.isEmpty()) << lines;
    } else {
        ASSERT_EQ(result.findings.size(), 1) << lines;
        const Finding &finding = result.findings.front();
        EXPECT_EQ(finding.severity,
                  c.expect == Expect::Error ? Severity::Error : Severity::Warning);
        EXPECT_EQ(finding.database, QString::fromStdString(f.targetName));
        EXPECT_TRUE(sameName(finding.table, QStringLiteral("Park_AreaParams")));
        EXPECT_TRUE(sameName(finding.column, QStringLiteral("Used")));
        EXPECT_TRUE(finding.text.contains(QString::fromUtf8(c.says))) << lines;
        EXPECT_TRUE(finding.text.contains(QStringLiteral("%1 行").arg(c.offendingTotals.size())))
            << lines;
        // The finding names the source's keys of the rows, which the test reads itself.
        for (int total : c.offendingTotals)
            EXPECT_TRUE(finding.text.contains(QString::fromStdString(f.source.scalar(
                "SELECT AreaID FROM Park_AreaParams WHERE Total = " + std::to_string(total)))))
                << total << " missing from " << lines;
    }

    if (c.expect == Expect::Error) {
        const std::vector<Rows> before = both();
        EXPECT_EQ(result.outcome, RunOutcome::Refused);
        EXPECT_EQ(f.run({CategoryId::Areas}), RunOutcome::Refused);
        EXPECT_TRUE(f.op.confirmations.isEmpty()) << "an error refuses before the question";
        EXPECT_EQ(both(), before);
        return;
    }
    ASSERT_EQ(f.run({CategoryId::Areas}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    const std::string asText = std::string(c.targetType).find("date") != std::string::npos
        ? "CONVERT(varchar(23), Used, 121)"
        : "CAST(Used AS varchar(30))";
    std::string stored;
    for (const Row &row :
         f.target.query("SELECT " + asText + " FROM Park_AreaParams ORDER BY Total"))
        stored += (stored.empty() ? "" : "|") + row.front();
    EXPECT_EQ(stored, c.stored);
}

INSTANTIATE_TEST_SUITE_P(DataChecks, NumbersAndDates, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::testing_categories
