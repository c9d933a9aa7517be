// Which of a copy's rows the data check has to read, against declared types the fixture
// databases cannot have (other collations, UTF-8, unique indexes on the source): a rule the
// declarations already answer is left out, and every other rule is kept, so that no finding is
// lost. The end-to-end tests show what the kept rules find.

#include "migration/check/DuplicateKeyCheck.h"
#include "migration/check/LengthCheck.h"
#include "migration/check/LossyTextCheck.h"
#include "migration/check/NullCheck.h"
#include "migration/check/ConvertCheck.h"
#include "migration/check/NumberDateCheck.h"
#include "tests/support/FakeLink.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

const QString kChinese = QStringLiteral("Chinese_PRC_CI_AS");

ColumnShape column(const char *type, int maxLength, bool nullable = true)
{
    return {QStringLiteral("C"), QString::fromUtf8(type), maxLength, nullable};
}

// One copy of S.C into T.C through `select`, with the source's and the target's collations of C
// and the source's unique indexes.
struct OneColumnCopy
{
    OneColumnCopy(const QString &select, const ColumnShape &from, const ColumnShape &to,
                  const QString &sourceCollation = kChinese,
                  const QString &targetCollation = kChinese)
        : spec {CopyShape::Plain,
                QStringLiteral("T"),
                QStringLiteral("S"),
                {{QStringLiteral("C"), select}},
                {}},
          source {QStringLiteral("S"), {from}, {}}, target {QStringLiteral("T"), {to}, {}}
    {
        if (!sourceCollation.isEmpty())
            sourceKeys.collations[QStringLiteral("s")].insert(QStringLiteral("c"), sourceCollation);
        if (!targetCollation.isEmpty())
            targetKeys.collations[QStringLiteral("t")].insert(QStringLiteral("c"), targetCollation);
    }

    CopyRows rows() const
    {
        return {spec,
                QStringLiteral("CS"),
                QStringLiteral("BS"),
                QStringLiteral("卡片资料"),
                source,
                target,
                {},
                sourceKeys,
                targetKeys};
    }

    CopySpec spec;
    TableShape source;
    TableShape target;
    TableKeys sourceKeys;
    TableKeys targetKeys;
};

struct LengthCase
{
    const char *name;
    const char *select; // empty: the source column C as it is
    ColumnShape from;
    ColumnShape to;
    QString sourceCollation;
    QString targetCollation;
    bool read; // whether a row can be too long, so the rows must be read
};

void PrintTo(const LengthCase &c, std::ostream *out)
{
    *out << c.name;
}

class LengthRules : public testing::TestWithParam<LengthCase>
{
};

TEST_P(LengthRules, ReadTheRowsWhereTheDeclaredWidthsCannotTell)
{
    const LengthCase &c = GetParam();
    const OneColumnCopy copy(QString::fromUtf8(c.select), c.from, c.to, c.sourceCollation,
                             c.targetCollation);
    EXPECT_EQ(lengthRules(copy.rows()).size(), c.read ? 1 : 0);
}

// max_length counts bytes: nvarchar(20) is 40, varchar(20) is 20.
INSTANTIATE_TEST_SUITE_P(
    DataCheck, LengthRules,
    testing::Values(
        LengthCase {"SameNvarchar", "", column("nvarchar", 40), column("nvarchar", 40), kChinese,
                    kChinese, false},
        LengthCase {"NarrowerNvarchar", "", column("nvarchar", 40), column("nvarchar", 20),
                    kChinese, kChinese, true},
        LengthCase {"VarcharIntoNvarcharOfAsManyCharacters", "", column("varchar", 20),
                    column("nvarchar", 40), kChinese, kChinese, false},
        LengthCase {"VarcharIntoNvarcharOfHalfAsManyCharacters", "", column("varchar", 20),
                    column("nvarchar", 20), kChinese, kChinese, true},
        LengthCase {"NvarcharIntoVarcharOfTwiceTheCharacters", "", column("nvarchar", 20),
                    column("varchar", 20), kChinese, kChinese, false},
        LengthCase {"NvarcharIntoVarcharOfAsManyCharacters", "", column("nvarchar", 20),
                    column("varchar", 10), kChinese, kChinese, true},
        LengthCase {"SameVarcharSameCollation", "", column("varchar", 20), column("varchar", 20),
                    kChinese, kChinese, false},
        LengthCase {"CharIntoVarchar", "", column("char", 20), column("varchar", 20), kChinese,
                    kChinese, false},
        // A Latin-1 é is one byte there and two in code page 936.
        LengthCase {"SameVarcharOtherCodePage", "", column("varchar", 20), column("varchar", 20),
                    QStringLiteral("Latin1_General_CI_AS"), kChinese, true},
        LengthCase {"VarcharOtherCodePageTwiceAsWide", "", column("varchar", 20),
                    column("varchar", 40), QStringLiteral("Latin1_General_CI_AS"), kChinese, false},
        LengthCase {"SameVarcharSourceCollationUnknown",
                    "",
                    column("varchar", 20),
                    column("varchar", 20),
                    {},
                    kChinese,
                    true},
        // A Chinese character takes three bytes in UTF-8.
        LengthCase {"NvarcharIntoUtf8Varchar", "", column("nvarchar", 20), column("varchar", 40),
                    kChinese, QStringLiteral("Latin1_General_100_CI_AS_SC_UTF8"), true},
        LengthCase {"NvarcharIntoVarcharOfUnknownCollation",
                    "",
                    column("nvarchar", 20),
                    column("varchar", 40),
                    kChinese,
                    {},
                    true},
        LengthCase {"MaxSource", "", column("nvarchar", -1), column("nvarchar", 8000), kChinese,
                    kChinese, true},
        LengthCase {"TextSource", "", column("text", 16), column("varchar", 100), kChinese,
                    kChinese, true},
        // An int's text is at most 11 ASCII characters, "-2147483648".
        LengthCase {
            "IntegerSource", "", column("int", 4), column("varchar", 5), {}, kChinese, true},
        LengthCase {"IntegerSourceIntoVarcharOf11", "", column("int", 4), column("varchar", 11),
                    {}, {}, false},
        LengthCase {"IntegerSourceIntoNvarcharOf10", "", column("int", 4), column("nvarchar", 20),
                    {}, {}, true},
        LengthCase {"BigintSourceIntoNvarcharOf20", "", column("bigint", 8),
                    column("nvarchar", 40), {}, {}, false},
        LengthCase {"DecimalSource", "", column("decimal", 9), column("nvarchar", 100), kChinese,
                    kChinese, true},
        LengthCase {"Expression", "upper(C)", column("nvarchar", 20), column("nvarchar", 20),
                    kChinese, kChinese, true},
        LengthCase {"Constant", "N'停车场'", column("nvarchar", 20), column("nvarchar", 20),
                    kChinese, kChinese, false},
        LengthCase {"ConstantTooLong", "N'枫岭新城物业服务中心一'", column("nvarchar", 20),
                    column("nvarchar", 20), kChinese, kChinese, true},
        LengthCase {"AsciiConstantIntoVarcharOfUnknownCollation", "'U0001'", column("int", 4),
                    column("varchar", 5), {}, {}, false},
        LengthCase {"NumberConstant", "0", column("int", 4), column("varchar", 1), {}, {}, false},
        // The CASE is a decimal: 2147483647 comes out as 2147483647.0, twelve characters.
        LengthCase {"CaseOfAnIntegerOrADecimal", "case when C = 0 then 1.5 else C end",
                    column("int", 4), column("varchar", 11), {}, {}, true},
        LengthCase {"ChineseConstantIntoChineseVarchar", "'停车场'", column("int", 4),
                    column("varchar", 6), {}, kChinese, false},
        LengthCase {"ChineseConstantIntoVarcharOfUnknownCollation", "'停车场'", column("int", 4),
                    column("varchar", 20), {}, {}, true},
        LengthCase {"ChineseConstantIntoUtf8Varchar", "'停车场'", column("int", 4),
                    column("varchar", 8), {}, QStringLiteral("Latin1_General_100_CI_AS_SC_UTF8"),
                    true},
        // A CASE gives one of its results, converted to the type they share.
        LengthCase {"CaseOfTheColumnOrAConstant",
                    "case when IsNull(C,'')='' then '1' else C end", column("nvarchar", 40),
                    column("nvarchar", 40), kChinese, kChinese, false},
        LengthCase {"CaseWithoutElse", "CASE WHEN C <> N'' THEN C END", column("varchar", 20),
                    column("varchar", 20), kChinese, kChinese, false},
        LengthCase {"CaseOfNull", "case when C = '' then null else C end", column("nvarchar", 40),
                    column("nvarchar", 40), kChinese, kChinese, false},
        LengthCase {"CaseOfAnInteger", "case C when 0 then 'none' else C end", column("int", 4),
                    column("nvarchar", 22), {}, {}, false},
        LengthCase {"CaseOfAWiderColumn", "case when C = '' then '1' else C end",
                    column("nvarchar", 40), column("nvarchar", 20), kChinese, kChinese, true},
        LengthCase {"CaseOfALongerConstant", "case when C = '' then N'未登记的证件号码' else C end",
                    column("nvarchar", 10), column("nvarchar", 10), kChinese, kChinese, true},
        LengthCase {"CaseOfAnExpression", "case when C is null then '' else upper(C) end",
                    column("nvarchar", 40), column("nvarchar", 40), kChinese, kChinese, true},
        LengthCase {"CaseInsideACase",
                    "case when C = '' then case when C is null then 'x' else C + C end else C end",
                    column("nvarchar", 40), column("nvarchar", 40), kChinese, kChinese, true},
        LengthCase {"CaseThenConcatenated", "case when C = '' then '1' else C end + 'x'",
                    column("nvarchar", 40), column("nvarchar", 40), kChinese, kChinese, true},
        LengthCase {"TwoCasesConcatenated",
                    "case when C = '' then '1' else C end + case when C = '' then '' else C end",
                    column("nvarchar", 40), column("nvarchar", 40), kChinese, kChinese, true},
        LengthCase {"ConcatenatedInsideAResult", "case when C = '' then '1' else (C + C) end",
                    column("nvarchar", 40), column("nvarchar", 40), kChinese, kChinese, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct LossyCase
{
    const char *name;
    const char *select; // empty: the source column C as it is
    ColumnShape from;
    bool read; // whether a value can hold a character the target's code page lacks
};

void PrintTo(const LossyCase &c, std::ostream *out)
{
    *out << c.name;
}

class LossyRules : public testing::TestWithParam<LossyCase>
{
};

// Into varchar(20) under a Chinese collation; an nvarchar target keeps every character.
TEST_P(LossyRules, ReadTheRowsWhereACharacterMayFallOutsideTheCodePage)
{
    const LossyCase &c = GetParam();
    const OneColumnCopy copy(QString::fromUtf8(c.select), c.from, column("varchar", 20));
    EXPECT_EQ(lossyTextRules(copy.rows()).size(), c.read ? 1 : 0);

    const OneColumnCopy intoNvarchar(QString::fromUtf8(c.select), c.from, column("nvarchar", 40));
    EXPECT_TRUE(lossyTextRules(intoNvarchar.rows()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    DataCheck, LossyRules,
    testing::Values(
        LossyCase {"NvarcharSource", "", column("nvarchar", 40), true},
        LossyCase {"VarcharSource", "", column("varchar", 20), false},
        LossyCase {"IntegerSource", "", column("int", 4), false},
        LossyCase {"EmptyConstant", "''", column("int", 4), false},
        LossyCase {"AsciiConstant", "N'U0001'", column("int", 4), false},
        LossyCase {"NumberConstant", "0", column("int", 4), false},
        LossyCase {"ChineseConstant", "N'停车场'", column("int", 4), true},
        LossyCase {"CaseOfAVarcharColumnAndAnAsciiConstant",
                   "case when IsNull(C,'')='' then '1' else C end", column("varchar", 20), false},
        LossyCase {"CaseOfNullAndAnAsciiConstant", "case when C = 1 then NULL else 'x' end",
                   column("int", 4), false},
        LossyCase {"CaseOfAnNvarcharColumn", "case when IsNull(C,'')='' then '1' else C end",
                   column("nvarchar", 40), true},
        LossyCase {"CaseOfAChineseConstant", "case when C = '' then N'无' else C end",
                   column("varchar", 20), true},
        LossyCase {"ExpressionOverAVarcharColumn", "upper(C)", column("varchar", 20), true}),
    [](const auto &info) { return std::string(info.param.name); });

struct NullCase
{
    const char *name;
    const char *select; // empty: the source column C as it is
    bool sourceNullable;
    bool read; // whether a row can bring a NULL, so the rows must be read
};

void PrintTo(const NullCase &c, std::ostream *out)
{
    *out << c.name;
}

class NullRules : public testing::TestWithParam<NullCase>
{
};

TEST_P(NullRules, ReadTheRowsWhereTheDeclarationsCannotTell)
{
    const NullCase &c = GetParam();
    const OneColumnCopy copy(QString::fromUtf8(c.select), column("int", 4, c.sourceNullable),
                             column("int", 4, false));
    EXPECT_EQ(nullRules(copy.rows()).size(), c.read ? 1 : 0);

    OneColumnCopy intoNullable = copy;
    intoNullable.target.columns.first().nullable = true;
    EXPECT_TRUE(nullRules(intoNullable.rows()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    DataCheck, NullRules,
    testing::Values(NullCase {"NotNullSourceColumn", "", false, false},
                    NullCase {"NullableSourceColumn", "", true, true},
                    NullCase {"NumberConstant", "0", true, false},
                    NullCase {"TextConstant", "N'0'", true, false},
                    NullCase {"NullConstant", "NULL", false, true},
                    NullCase {"RowNumber", "ROW_NUMBER() OVER(  ORDER BY C DESC)", true, false},
                    NullCase {"ExpressionOverANotNullColumn", "C + 1", false, true},
                    NullCase {"NumberingAfterTheRowNumber", "ROW_NUMBER() OVER(ORDER BY C) - 1",
                              true, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct KeyCase
{
    const char *name;
    const char *select; // feeding the target's key column K; empty: the source column K
    ColumnShape sourceK;
    ColumnShape targetK;
    QList<KeyIndex> sourceIndexes;
    int grouped; // of the target's two indexes, on K and on (K, O): those two rows may share
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class DuplicateKeys : public testing::TestWithParam<KeyCase>
{
};

ColumnShape key(const char *type, int maxLength)
{
    return {QStringLiteral("K"), QString::fromUtf8(type), maxLength, false};
}

KeyIndex uniqueOn(QStringList columns, const char *filter = "")
{
    return {QStringLiteral("UX"), false, false, QString::fromUtf8(filter), std::move(columns)};
}

TEST_P(DuplicateKeys, AreGroupedWhereTheDeclarationsCannotTell)
{
    const KeyCase &c = GetParam();
    const ColumnShape other {QStringLiteral("O"), QStringLiteral("int"), 4, true};
    OneColumnCopy copy(QString::fromUtf8(c.select), c.sourceK, c.targetK);
    copy.spec.columns
        = {{QStringLiteral("K"), QString::fromUtf8(c.select)}, {QStringLiteral("O"), {}}};
    copy.source.columns = {c.sourceK, other};
    copy.target.columns = {c.targetK, other};
    copy.sourceKeys.indexes.insert(QStringLiteral("s"), c.sourceIndexes);
    copy.targetKeys.indexes.insert(
        QStringLiteral("t"),
        {KeyIndex {QStringLiteral("PK_T"), true, false, {}, {QStringLiteral("K")}},
         KeyIndex {QStringLiteral("UX_T"),
                   false,
                   false,
                   {},
                   {QStringLiteral("K"), QStringLiteral("O")}}});

    testing_support::FakeLink conBS;
    conBS.open({});
    EXPECT_TRUE(duplicateKeyFindings(conBS, copy.rows()).isEmpty());
    // The fake finds no duplicate: each index the declarations leave open costs one query.
    EXPECT_EQ(conBS.catalogueQueries.size(), c.grouped) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    DataCheck, DuplicateKeys,
    testing::Values(
        KeyCase {"SourcePrimaryKey",
                 "",
                 key("int", 4),
                 key("int", 4),
                 {KeyIndex {QStringLiteral("PK_S"), true, false, {}, {QStringLiteral("K")}}},
                 0},
        KeyCase {"SourceUniqueIndexIntoAWiderInteger",
                 "",
                 key("smallint", 2),
                 key("bigint", 8),
                 {uniqueOn({QStringLiteral("k")})},
                 0},
        KeyCase {"RowNumber", "ROW_NUMBER() OVER(ORDER BY O)", key("int", 4), key("int", 4), {}, 0},
        KeyCase {"NoSourceIndex", "", key("int", 4), key("int", 4), {}, 2},
        // Unique only among the rows inside its filter.
        KeyCase {"FilteredSourceIndex",
                 "",
                 key("int", 4),
                 key("int", 4),
                 {uniqueOn({QStringLiteral("K")}, "K > 0")},
                 2},
        // Unique on (K, O) says nothing of K alone.
        KeyCase {"WiderSourceIndex",
                 "",
                 key("int", 4),
                 key("int", 4),
                 {uniqueOn({QStringLiteral("K"), QStringLiteral("O")})},
                 1},
        KeyCase {"ExpressionOverTheSourceKey",
                 "K / 2",
                 key("int", 4),
                 key("int", 4),
                 {uniqueOn({QStringLiteral("K")})},
                 2},
        // 1.2 and 1.4 both become 1.
        KeyCase {"DecimalIntoInteger",
                 "",
                 key("decimal", 9),
                 key("int", 4),
                 {uniqueOn({QStringLiteral("K")})},
                 2},
        // Unique case-sensitively, perhaps not under the target's collation.
        KeyCase {"TextKey",
                 "",
                 key("varchar", 20),
                 key("varchar", 20),
                 {uniqueOn({QStringLiteral("K")})},
                 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Numbers and dates: a range rule (an error) only where the source type can hold a value the
// target's cannot, a change rule (a warning) only where the target keeps fewer decimals or less of
// the time; an expression of unknown type is named as not checked instead.
struct NumberDateCase
{
    const char *name;
    const char *select; // empty: the source column C as it is
    const char *sourceType;
    std::optional<DecimalShape> sourceShape;
    const char *targetType;
    std::optional<DecimalShape> targetShape;
    int rangeRules;
    int changeRules;
    int notChecked = 0;
};

void PrintTo(const NumberDateCase &c, std::ostream *out)
{
    *out << c.name;
}

class NumberDateRulesFor : public testing::TestWithParam<NumberDateCase>
{
};

TEST_P(NumberDateRulesFor, ComeWhereTheDeclaredTypesAllowThem)
{
    const NumberDateCase &c = GetParam();
    const OneColumnCopy copy(QString::fromUtf8(c.select), column(c.sourceType, 8),
                             column(c.targetType, 8));
    DecimalShapes source;
    DecimalShapes target;
    if (c.sourceShape)
        source.add(QStringLiteral("S"), QStringLiteral("C"), *c.sourceShape);
    if (c.targetShape)
        target.add(QStringLiteral("T"), QStringLiteral("C"), *c.targetShape);
    const RowRules found = numberDateRules(copy.rows(), source, target);
    int range = 0;
    int change = 0;
    for (const RowRule &rule : found.rules)
        ++(rule.severity == Severity::Error ? range : change);
    EXPECT_EQ(range, c.rangeRules);
    EXPECT_EQ(change, c.changeRules);
    ASSERT_EQ(found.notChecked.size(), c.notChecked);
    for (const Finding &warning : found.notChecked)
        EXPECT_EQ(warning.severity, Severity::Warning);
}

INSTANTIATE_TEST_SUITE_P(
    DataCheck, NumberDateRulesFor,
    testing::Values(
        NumberDateCase {"SameDecimal", "", "decimal", DecimalShape {12, 4}, "decimal",
                        DecimalShape {12, 4}, 0, 0},
        NumberDateCase {"FewerDecimalsMoreIntegerDigits", "", "decimal", DecimalShape {12, 4},
                        "numeric", DecimalShape {14, 2}, 0, 1},
        NumberDateCase {"FewerIntegerDigits", "", "decimal", DecimalShape {12, 4}, "decimal",
                        DecimalShape {10, 4}, 1, 0},
        // 99.999 rounds to 100.00, which decimal(4,2) cannot hold.
        NumberDateCase {"RoundingUpPastThePrecision", "", "decimal", DecimalShape {5, 3}, "decimal",
                        DecimalShape {4, 2}, 1, 1},
        // The server answered, without this column's shape: named, never passed.
        NumberDateCase {"DecimalShapeNotRead", "", "decimal", std::nullopt, "decimal",
                        DecimalShape {4, 2}, 0, 0, 1},
        NumberDateCase {"TargetDecimalShapeNotRead", "", "int", {}, "numeric", std::nullopt, 0,
                        0, 1},
        NumberDateCase {"IntIntoBigint", "", "int", {}, "bigint", {}, 0, 0},
        NumberDateCase {"IntIntoSmallint", "", "int", {}, "smallint", {}, 1, 0},
        NumberDateCase {"SmallintIntoTinyint", "", "smallint", {}, "tinyint", {}, 1, 0},
        NumberDateCase {"IntIntoDecimalWithRoom", "", "int", {}, "decimal", DecimalShape {10, 0},
                        0, 0},
        NumberDateCase {"IntIntoNarrowDecimal", "", "int", {}, "decimal", DecimalShape {9, 2}, 1,
                        0},
        NumberDateCase {"FloatIntoDecimal", "", "float", {}, "decimal", DecimalShape {38, 2}, 1, 1},
        NumberDateCase {"RealIntoInt", "", "real", {}, "int", {}, 1, 1},
        NumberDateCase {"NarrowDecimalIntoInt", "", "decimal", DecimalShape {9, 2}, "int", {}, 0,
                        1},
        NumberDateCase {"MoneyIntoSmallmoney", "", "money", {}, "smallmoney", {}, 1, 0},
        NumberDateCase {"SmallmoneyIntoMoney", "", "smallmoney", {}, "money", {}, 0, 0},
        NumberDateCase {"SmallmoneyIntoInt", "", "smallmoney", {}, "int", {}, 0, 1},
        NumberDateCase {"DecimalIntoMoney", "", "decimal", DecimalShape {22, 6}, "money", {}, 1, 1},
        NumberDateCase {"IntoFloat", "", "decimal", DecimalShape {38, 10}, "float", {}, 0, 0},
        NumberDateCase {"DatetimeIntoSmalldatetime", "", "datetime", {}, "smalldatetime", {}, 1,
                        1},
        NumberDateCase {"Datetime2IntoSmalldatetime", "", "datetime2", {}, "smalldatetime", {}, 1,
                        1},
        NumberDateCase {"DateIntoSmalldatetime", "", "date", {}, "smalldatetime", {}, 1, 0},
        NumberDateCase {"SmalldatetimeIntoDate", "", "smalldatetime", {}, "date", {}, 0, 1},
        NumberDateCase {"DatetimeIntoDatetime", "", "datetime", {}, "datetime", {}, 0, 0},
        // Before 1753 and after 9999-12-31 23:59:59.997 it fails; in between it rounds to 1/300 s.
        NumberDateCase {"Datetime2IntoDatetime", "", "datetime2", {}, "datetime", {}, 1, 1},
        NumberDateCase {"DateIntoDatetime", "", "date", {}, "datetime", {}, 1, 0},
        NumberDateCase {"FloatIntoReal", "", "float", {}, "real", {}, 1, 1},
        NumberDateCase {"IntIntoReal", "", "int", {}, "real", {}, 0, 1},
        NumberDateCase {"DecimalIntoReal", "", "decimal", DecimalShape {9, 2}, "real", {}, 0, 1},
        NumberDateCase {"SmallintIntoReal", "", "smallint", {}, "real", {}, 0, 0},
        NumberDateCase {"IntIntoBit", "", "int", {}, "bit", {}, 0, 1},
        NumberDateCase {"MoneyIntoBit", "", "money", {}, "bit", {}, 0, 1},
        NumberDateCase {"BitIntoBit", "", "bit", {}, "bit", {}, 0, 0},
        NumberDateCase {"TextIntoInt", "", "nvarchar", {}, "int", {}, 0, 0},
        NumberDateCase {"Constant", "0", "decimal", DecimalShape {12, 4}, "int", {}, 0, 0},
        NumberDateCase {"RowNumber", "ROW_NUMBER() OVER(ORDER BY C)", "bigint", {}, "int", {}, 0,
                        0},
        NumberDateCase {"Expression", "C * 2", "decimal", DecimalShape {12, 4}, "int", {}, 0, 0,
                        1},
        NumberDateCase {"ExpressionIntoText", "C * 2", "decimal", DecimalShape {12, 4},
                        "nvarchar", {}, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Text into a decimal column whose shape the server's answer left out is named as not checked;
// where the shapes were never read the caller has named the whole side already.
TEST(ConversionRules, NameADecimalColumnWhoseShapeIsMissing)
{
    const OneColumnCopy copy({}, column("nvarchar", 40), column("decimal", 9));
    const RowRules answeredWithout = conversionRules(copy.rows(), DecimalShapes());
    EXPECT_TRUE(answeredWithout.rules.isEmpty());
    ASSERT_EQ(answeredWithout.notChecked.size(), 1);
    EXPECT_EQ(answeredWithout.notChecked.front().column, QStringLiteral("C"));
    EXPECT_EQ(answeredWithout.notChecked.front().severity, Severity::Warning);

    const RowRules unread = conversionRules(copy.rows(), DecimalShapes::unread());
    EXPECT_TRUE(unread.rules.isEmpty());
    EXPECT_TRUE(unread.notChecked.isEmpty());
}

} // namespace
} // namespace qkq
