// The check of the data each copy would write, against tdslite loaded with the fixture databases:
// each kind of bad data (FOREIGN KEY and CHECK constraints too) is found with its row count and
// the keys of its rows, the run is refused and neither database changes; where the server cannot
// try a conversion the declared types give a warning instead; clean data under narrower declared
// types, and constraints the rows satisfy, pass without a question beyond the one before every
// run; the numbers that question shows are the tables', a table above a million rows as the
// catalogue's approximate figure.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;
using tdslite::fixtures::quoteIdentifier;

// Every table of a database with all of its rows, read with the test's own queries.
std::vector<Rows> wholeDatabase(SqlSession &session)
{
    std::vector<Rows> contents;
    for (const Row &table : session.query("SELECT name FROM sys.tables ORDER BY name"))
        contents.push_back(session.query("SELECT * FROM [" + table.front() + "]"));
    return contents;
}

std::string errorsOf(const QList<Finding> &findings)
{
    return findingLines(findings).toStdString();
}

class DataCheck : public testing::Test
{
protected:
    void expectRefusedWithNothingChanged(const std::vector<CategoryId> &categories)
    {
        const std::vector<Rows> sourceBefore = wholeDatabase(f.source);
        const std::vector<Rows> targetBefore = wholeDatabase(f.target);
        EXPECT_EQ(f.run(categories), RunOutcome::Refused);
        EXPECT_TRUE(f.op.confirmations.isEmpty()) << "an error refuses before the question";
        EXPECT_EQ(wholeDatabase(f.source), sourceBefore);
        EXPECT_EQ(wholeDatabase(f.target), targetBefore);
    }

    JobResult check(const std::vector<CategoryId> &categories)
    {
        f.op.ticked = QSet<CategoryId>(categories.begin(), categories.end());
        return f.check();
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

struct BadData
{
    const char *name;
    std::vector<CategoryId> categories;
    std::vector<std::string> targetChanges;
    std::vector<std::string> sourceChanges;
    const char *table;
    const char *column;
    // The test's own query on the source for the offending rows' keys; their number is the
    // finding's row count unless `rows` says otherwise.
    const char *offendingKeys;
    long long rows = -1; // for duplicates: every row sharing a key
    const char *says = ""; // more the finding must say
};

void PrintTo(const BadData &c, std::ostream *out)
{
    *out << c.name;
}

class EachKindOfBadData : public DataCheck, public testing::WithParamInterface<BadData>
{
};

TEST_P(EachKindOfBadData, IsFoundWithItsRowsAndKeysAndTheRunIsRefused)
{
    const BadData &bad = GetParam();
    for (const std::string &sql : bad.targetChanges)
        f.target.execute(sql);
    for (const std::string &sql : bad.sourceChanges)
        f.source.execute(sql);
    const Rows keys = f.source.query(bad.offendingKeys);
    ASSERT_FALSE(keys.empty());

    const JobResult result = check(bad.categories);
    ASSERT_EQ(result.findings.size(), 1) << errorsOf(result.findings);
    const Finding &finding = result.findings.front();
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.database, QString::fromStdString(f.targetName));
    EXPECT_TRUE(sameName(finding.table, QString::fromUtf8(bad.table)));
    EXPECT_TRUE(sameName(finding.column, QString::fromUtf8(bad.column)));
    const long long rows = bad.rows < 0 ? static_cast<long long>(keys.size()) : bad.rows;
    EXPECT_TRUE(finding.text.contains(QStringLiteral("%1 行").arg(rows))) << errorsOf({finding});
    for (const Row &key : keys)
        EXPECT_TRUE(finding.text.contains(QString::fromStdString(key.front())))
            << key.front() << " missing from " << errorsOf({finding});
    EXPECT_TRUE(finding.text.contains(QString::fromUtf8(bad.says))) << errorsOf({finding});
    EXPECT_EQ(result.outcome, RunOutcome::Refused);

    expectRefusedWithNothingChanged(bad.categories);
}

// Areas is one plain copy of three rows, AreaID from the source's key, Remark 地面停车场,
// 地下一层 and 地下二层, Total 200, 300, 400 and FreeMinutes the constant 0.
const BadData badData[] = {
    {"TooLong",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ALTER COLUMN Remark nvarchar(4) NULL"},
     {},
     "Park_AreaParams",
     "Remark",
     "SELECT AreaID FROM Park_AreaParams WHERE LEN(Remark) > 4"},
    // The widest an int's text can be, one character too many (see WidestValuesTheTypesAllow).
    {"IntegerTextTooLong",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_HR_User ALTER COLUMN CompanyName varchar(10) NULL"},
     {"UPDATE Pub_HR_User SET CompanyID = -2147483648 WHERE AutoID = 3"},
     "Pub_HR_User",
     "CompanyName",
     "SELECT AutoID FROM Pub_HR_User WHERE CompanyID < 0"},
    // The copy's CASE gives the identity number itself, here 30 characters into 29.
    {"CaseResultTooLong",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_HR_User ALTER COLUMN IdentityNo varchar(29) NULL"},
     {"UPDATE Pub_HR_User SET IdentityNo = '350102198503100000000000000007' WHERE AutoID = 7"},
     "Pub_HR_User",
     "IdentityNo",
     "SELECT AutoID FROM Pub_HR_User WHERE LEN(IdentityNo) > 29"},
    {"NullIntoNotNull",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ALTER COLUMN Total int NOT NULL"},
     {"UPDATE Park_AreaParams SET Total = NULL WHERE Total = 300"},
     "Park_AreaParams",
     "Total",
     "SELECT AreaID FROM Park_AreaParams WHERE Total IS NULL"},
    {"DuplicateKeyFromASourceColumn",
     {CategoryId::Areas},
     {"CREATE UNIQUE INDEX UX_AreaParams_Total ON Park_AreaParams(Total)"},
     {"UPDATE Park_AreaParams SET Total = 200 WHERE Total = 300"},
     "Park_AreaParams",
     "Total",
     "SELECT DISTINCT Total FROM Park_AreaParams WHERE Total = 200",
     2},
    {"DuplicateKeyMadeByAConstant",
     {CategoryId::Areas},
     {"CREATE UNIQUE INDEX UX_AreaParams_FreeMinutes ON Park_AreaParams(FreeMinutes)"},
     {},
     "Park_AreaParams",
     "FreeMinutes",
     "SELECT 0",
     3},
    // The server would keep one row and drop the others without an error.
    {"DuplicateKeyOnAnIndexThatIgnoresThem",
     {CategoryId::Areas},
     {"CREATE UNIQUE INDEX UX_AreaParams_FreeMinutes ON Park_AreaParams(FreeMinutes) "
      "WITH (IGNORE_DUP_KEY = ON)"},
     {},
     "Park_AreaParams",
     "FreeMinutes",
     "SELECT 0",
     3,
     "IGNORE_DUP_KEY"},
    // Only the rows inside the filter count: Total 300 and 400, not 200.
    {"DuplicateKeyInsideAFilteredIndex",
     {CategoryId::Areas},
     {"CREATE UNIQUE INDEX UX_AreaParams_FreeMinutes ON Park_AreaParams(FreeMinutes) "
      "WHERE Total > 250"},
     {},
     "Park_AreaParams",
     "FreeMinutes",
     "SELECT 0",
     2},
    // The source's own unique index covers only Total > 250: it says nothing of the two 200s.
    {"DuplicateKeyOutsideAFilteredSourceIndex",
     {CategoryId::Areas},
     {"CREATE UNIQUE INDEX UX_AreaParams_Total ON Park_AreaParams(Total)"},
     {"CREATE UNIQUE INDEX UX_AreaParams_HighTotal ON Park_AreaParams(Total) WHERE Total > 250",
      "UPDATE Park_AreaParams SET Total = 200 WHERE Total = 300"},
     "Park_AreaParams",
     "Total",
     "SELECT DISTINCT Total FROM Park_AreaParams WHERE Total = 200",
     2},
    // Text that is no date, into a column a copy fills from a text column.
    {"TextThatDoesNotConvert",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ALTER COLUMN Remark datetime NULL"},
     {"UPDATE Park_AreaParams SET Remark = N'2024-03-01 08:00' WHERE Total <> 300"},
     "Park_AreaParams",
     "Remark",
     "SELECT AreaID FROM Park_AreaParams WHERE Total = 300",
     -1,
     "不能转换为列的类型 datetime"},
    // A target whose DeptName is varchar keeps it varchar when the personnel category widens it,
    // under the database's collation, whose code page has no Thai.
    {"LossyCharacter",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_Hr_Dept ALTER COLUMN DeptName varchar(20) NULL"},
     {"UPDATE Pub_Hr_Dept SET DeptName = N'ก部' WHERE DeptId = 2"},
     "Pub_Hr_Dept",
     "DeptName",
     "SELECT DeptId FROM Pub_Hr_Dept WHERE DeptId = 2"},
    // A key into a table the run does not touch, which holds the totals 200 and 300 only.
    {"ForeignKeyToATableOutsideTheRun",
     {CategoryId::Areas},
     {"CREATE TABLE AreaTotals (Total int NOT NULL PRIMARY KEY)",
      "INSERT INTO AreaTotals VALUES (200), (300)",
      "ALTER TABLE Park_AreaParams ADD CONSTRAINT FK_Area_Total FOREIGN KEY (Total) "
      "REFERENCES AreaTotals (Total)"},
     {},
     "Park_AreaParams",
     "Total",
     "SELECT AreaID FROM Park_AreaParams WHERE Total = 400",
     -1,
     "FK_Area_Total"},
    // People of department 6 arrive after the departments' copy, which leaves it out.
    {"ForeignKeyToARowAnEarlierCopyLeavesOut",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_HR_User ADD CONSTRAINT FK_User_Dept FOREIGN KEY (DeptID) "
      "REFERENCES Pub_Hr_Dept (DeptId)"},
     {"DELETE FROM Pub_Hr_Dept WHERE DeptId = 6"},
     "Pub_HR_User",
     "DeptID",
     "SELECT AutoID FROM Pub_HR_User WHERE DeptID = 6",
     -1,
     "FK_User_Dept"},
    // The first department's parent is department 0, which no row of the copy is.
    {"SelfReferenceToARowTheCopyLacks",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_Hr_Dept ADD CONSTRAINT FK_Dept_Parent FOREIGN KEY (PDeptId) "
      "REFERENCES Pub_Hr_Dept (DeptId)"},
     {},
     "Pub_Hr_Dept",
     "PDeptId",
     "SELECT DeptId FROM Pub_Hr_Dept WHERE PDeptId = 0",
     -1,
     "FK_Dept_Parent"},
    {"CheckConstraint",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ADD CONSTRAINT CK_Area_Total CHECK (Total < 350)"},
     {},
     "Park_AreaParams",
     "Total",
     "SELECT AreaID FROM Park_AreaParams WHERE Total >= 350",
     -1,
     "CK_Area_Total ([Total]<(350))"},
    // Stored as CONVERT([int],[Total],0): the type is no column, and the rows are counted.
    {"CheckConstraintOverACast",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ADD CONSTRAINT CK_Area_Total CHECK (CAST(Total AS int) < 350)"},
     {},
     "Park_AreaParams",
     "Total",
     "SELECT AreaID FROM Park_AreaParams WHERE Total >= 350",
     -1,
     "CK_Area_Total (CONVERT([int],[Total],0)<(350))"},
};

INSTANTIATE_TEST_SUITE_P(DataChecks, EachKindOfBadData, testing::ValuesIn(badData),
                         [](const auto &info) { return std::string(info.param.name); });

// The same text where the server has no TRY_CONVERT: an older server, or a target database at a
// lower compatibility level. The check cannot tell which values convert, so the declared types give
// a warning, asked before the run, and nothing is refused.
struct WithoutTryConvert
{
    const char *name;
    const char *version;
    const char *lowerLevel; // empty: the version's own
};

void PrintTo(const WithoutTryConvert &c, std::ostream *out)
{
    *out << c.name;
}

class ServerWithoutTryConvert : public testing::TestWithParam<WithoutTryConvert>
{
};

TEST_P(ServerWithoutTryConvert, GivesTheDeclaredTypesWarningInstead)
{
    const WithoutTryConvert &c = GetParam();
    if (!*c.lowerLevel)
        SKIP_ON_NAMED_SERVER("presenting SQL Server " + std::string(c.version));
    CategoryRunFixture f(std::string(defaultSourceDatabase), std::string(defaultTargetDatabase), 0,
                         *tdslite::parseServerVersion(c.version));
    if (*c.lowerLevel)
        RUN_OR_SKIP_WHERE_REFUSED(f.server, f.target,
                                  "ALTER DATABASE " + quoteIdentifier(f.targetName)
                                      + " SET COMPATIBILITY_LEVEL = " + c.lowerLevel);
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark datetime NULL");
    f.source.execute("UPDATE Park_AreaParams SET Remark = N'2024-03-01 08:00' WHERE Total <> 300");

    f.op.ticked = {CategoryId::Areas};
    const JobResult result = f.check();
    ASSERT_EQ(result.findings.size(), 1) << errorsOf(result.findings);
    const Finding &warning = result.findings.front();
    EXPECT_EQ(warning.severity, Severity::Warning);
    EXPECT_TRUE(sameName(warning.table, QStringLiteral("Park_AreaParams")));
    EXPECT_TRUE(sameName(warning.column, QStringLiteral("Remark")));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("无法使用 TRY_CONVERT")))
        << errorsOf(result.findings);
    // The server's own answer, which says which of the two it is.
    EXPECT_TRUE(warning.text.contains(*c.lowerLevel ? QStringLiteral("数据库兼容级别为 100")
                                                    : QStringLiteral("服务器主版本为 10")))
        << errorsOf(result.findings);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);

    // The run asks with the warning; declined, neither database changes.
    const std::vector<Rows> sourceBefore = wholeDatabase(f.source);
    const std::vector<Rows> targetBefore = wholeDatabase(f.target);
    f.op.accept = false;
    EXPECT_EQ(f.run({CategoryId::Areas}), RunOutcome::Declined);
    ASSERT_EQ(f.op.confirmations.size(), 1);
    EXPECT_TRUE(f.op.confirmations.front().contains(warning.text))
        << f.op.confirmations.front().toStdString();
    EXPECT_EQ(wholeDatabase(f.source), sourceBefore);
    EXPECT_EQ(wholeDatabase(f.target), targetBefore);
}

INSTANTIATE_TEST_SUITE_P(DataChecks, ServerWithoutTryConvert,
                         testing::Values(WithoutTryConvert {"SqlServer2008R2", "10.50.6000.34", ""},
                                         WithoutTryConvert {"CompatibilityLevel100", "12.0.2000.8",
                                                            "100"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 2012 build before SP3 answers NULL for SERVERPROPERTY('ProductMajorVersion'), yet has
// TRY_CONVERT: the check reads the version from ProductVersion and tries each value.
TEST(DataCheckOn2012BeforeSp3, TriesEachValueWithTryConvert)
{
    SKIP_ON_NAMED_SERVER("presenting SQL Server 2012 before SP3");
    CategoryRunFixture f(std::string(defaultSourceDatabase), std::string(defaultTargetDatabase), 0,
                         *tdslite::parseServerVersion("11.0.2100.60"));
    ASSERT_EQ(f.target.scalar("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS int)"), "NULL");
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark datetime NULL");
    f.source.execute("UPDATE Park_AreaParams SET Remark = N'2024-03-01 08:00' WHERE Total <> 300");

    f.op.ticked = {CategoryId::Areas};
    const JobResult result = checkOnly(f.op, *f.connections, standardCatalogue());
    ASSERT_EQ(result.findings.size(), 1) << errorsOf(result.findings);
    EXPECT_EQ(result.findings.front().severity, Severity::Error);
    EXPECT_TRUE(result.findings.front().text.contains(QStringLiteral("1 行的文字不能转换为列的类型 datetime")))
        << errorsOf(result.findings);
    EXPECT_EQ(result.outcome, RunOutcome::Refused);
}

// SQL Server 2005: no TRY_CONVERT, no filtered indexes and so no filter_definition in
// sys.indexes. The index query reads only what the server has, and the data rules still find a
// duplicate key and a value too long, with no rule named as not checked.
TEST(DataCheckOn2005, StillFindsDuplicateKeysAndTooLongValues)
{
    SKIP_ON_NAMED_SERVER("presenting SQL Server 2005");
    CategoryRunFixture f(std::string(defaultSourceDatabase), std::string(defaultTargetDatabase), 0,
                         *tdslite::parseServerVersion("9.00.5000.00"));
    ASSERT_EQ(f.target.scalar("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))"),
              "9.00.5000.00");
    f.target.execute("CREATE UNIQUE INDEX UX_AreaParams_Total ON Park_AreaParams(Total)");
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark nvarchar(4) NULL");
    f.source.execute("UPDATE Park_AreaParams SET Total = 200 WHERE Total = 300");

    f.op.ticked = {CategoryId::Areas};
    const JobResult result = f.check();
    // 2005 has no sys.dm_os_volume_stats: the data files' room alone is named as not told.
    QList<Finding> errors;
    for (const Finding &finding : result.findings) {
        if (finding.severity == Severity::Error)
            errors << finding;
        else
            EXPECT_TRUE(finding.text.contains(QStringLiteral("sys.dm_os_volume_stats")))
                << errorsOf({finding});
    }
    ASSERT_EQ(errors.size(), 2) << errorsOf(result.findings);
    QStringList columns;
    for (const Finding &finding : errors) {
        EXPECT_TRUE(sameName(finding.table, QStringLiteral("Park_AreaParams")));
        columns << finding.column;
    }
    columns.sort();
    EXPECT_EQ(columns, QStringList({QStringLiteral("Remark"), QStringLiteral("Total")}));
    EXPECT_TRUE(findingLines(result.findings)
                    .contains(QStringLiteral("2 行在唯一索引 UX_AreaParams_Total")))
        << errorsOf(result.findings);
    EXPECT_EQ(result.outcome, RunOutcome::Refused);
    EXPECT_FALSE(result.report.contains(QStringLiteral("检查通过")));
}

// The personnel widening of DeptName meets an index on the column. The server refuses ALTER
// COLUMN (5074) where the column is char or nchar, or the index is a primary key, and lets a
// varchar or nvarchar column grow in any other index; the widening runs after the backup, so the
// check names a refusing index before the question.
struct IndexOnAWidenedColumn
{
    const char *name;
    std::vector<std::string> targetChanges;
    bool refused;
};

void PrintTo(const IndexOnAWidenedColumn &c, std::ostream *out)
{
    *out << c.name;
}

class IndexOnTheWidenedColumn : public DataCheck,
                                public testing::WithParamInterface<IndexOnAWidenedColumn>
{
};

TEST_P(IndexOnTheWidenedColumn, IsNamedWhereTheServerRefusesTheWidening)
{
    const IndexOnAWidenedColumn &c = GetParam();
    for (const std::string &sql : c.targetChanges)
        f.target.execute(sql);
    const JobResult result = check({CategoryId::Personnel});
    if (!c.refused) {
        EXPECT_TRUE(result.findings.isEmpty()) << errorsOf(result.findings);
        ASSERT_EQ(f.run({CategoryId::Personnel}), RunOutcome::Finished)
            << f.op.messages.join(u'\n').toStdString();
        EXPECT_EQ(f.target.scalar("SELECT c.max_length FROM sys.columns c "
                                  "JOIN sys.indexes i ON i.object_id = c.object_id "
                                  "WHERE c.object_id = OBJECT_ID('Pub_Hr_Dept') "
                                  "AND c.name = 'DeptName' AND i.name = 'IX_Dept_Name'"),
                  "200");
        return;
    }
    ASSERT_EQ(result.findings.size(), 1) << errorsOf(result.findings);
    const Finding &finding = result.findings.front();
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_TRUE(sameName(finding.table, QStringLiteral("Pub_Hr_Dept")));
    EXPECT_TRUE(sameName(finding.column, QStringLiteral("DeptName")));
    EXPECT_TRUE(finding.text.contains(QStringLiteral("IX_Dept_Name"))) << errorsOf({finding});
    expectRefusedWithNothingChanged({CategoryId::Personnel});
}

INSTANTIATE_TEST_SUITE_P(
    DataChecks, IndexOnTheWidenedColumn,
    testing::Values(
        IndexOnAWidenedColumn {"NvarcharGrowsInItsIndex",
                               {"CREATE INDEX IX_Dept_Name ON Pub_Hr_Dept(DeptName)"},
                               false},
        IndexOnAWidenedColumn {"NcharCannotChangeInItsIndex",
                               {"ALTER TABLE Pub_Hr_Dept ALTER COLUMN DeptName nchar(20) NULL",
                                "CREATE INDEX IX_Dept_Name ON Pub_Hr_Dept(DeptName)"},
                               true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataCheck, WithoutTheCheckALossyCharacterArrivesAsAQuestionMark)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    f.target.execute("ALTER TABLE Pub_Hr_Dept ALTER COLUMN DeptName varchar(20) NULL");
    f.source.execute("UPDATE Pub_Hr_Dept SET DeptName = N'ก部' WHERE DeptId = 2");
    f.op.ticked = {CategoryId::Personnel};
    const JobResult preview = previewRun(f.op, *f.connections, standardCatalogue());
    ASSERT_TRUE(preview.failure.isEmpty()) << preview.failure.toStdString();
    // The widening and the departments' copy, sent as the run sends them, with no check before.
    for (const PlannedBatch &batch : preview.plan.batches) {
        if (batch.kind == PlannedKind::Copy && batch.targetTable != u"Pub_Hr_Dept")
            continue;
        for (const QString &statement : batch.statements)
            f.target.execute(statement.toStdString());
    }
    EXPECT_EQ(f.target.scalar("SELECT DeptName FROM Pub_Hr_Dept WHERE DeptId = 2"), "?部");
}

TEST_F(DataCheck, CleanDataUnderNarrowerDeclaredTypesIsNoFinding)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    // Narrower than the source's nvarchar(200), yet every remark fits; and the personnel names
    // fit the widened nvarchar(100).
    f.target.execute("ALTER TABLE Park_AreaParams ALTER COLUMN Remark nvarchar(5) NULL");
    const JobResult result = check({CategoryId::Personnel, CategoryId::Areas});
    EXPECT_TRUE(result.findings.isEmpty()) << errorsOf(result.findings);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);

    EXPECT_EQ(f.run({CategoryId::Personnel, CategoryId::Areas}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    ASSERT_EQ(f.op.confirmations.size(), 1);
    EXPECT_FALSE(f.op.confirmations.front().contains(QStringLiteral("警告：")));
    EXPECT_EQ(f.target.count("Park_AreaParams"), 3);
}

// Values at the widest their declared types allow, into columns just wide enough: the check reads
// no row for them (DataRulesTest), and the server takes every one. One character narrower, the
// same values are found (IntegerTextTooLong, CaseResultTooLong above).
struct WidestValue
{
    const char *name;
    std::vector<std::string> targetChanges;
    std::vector<std::string> sourceChanges;
    const char *arrived; // the test's own query on the target after the run
    const char *value;
};

void PrintTo(const WidestValue &c, std::ostream *out)
{
    *out << c.name;
}

class WidestValuesTheTypesAllow : public DataCheck, public testing::WithParamInterface<WidestValue>
{
};

TEST_P(WidestValuesTheTypesAllow, AreNoFindingAndTheServerTakesThem)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    const WidestValue &c = GetParam();
    for (const std::string &sql : c.targetChanges)
        f.target.execute(sql);
    for (const std::string &sql : c.sourceChanges)
        f.source.execute(sql);
    const JobResult result = check({CategoryId::Personnel});
    EXPECT_TRUE(result.findings.isEmpty()) << errorsOf(result.findings);
    ASSERT_EQ(f.run({CategoryId::Personnel}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.target.scalar(c.arrived), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    DataChecks, WidestValuesTheTypesAllow,
    testing::Values(
        WidestValue {"IntegerIntoElevenCharacters",
                     {"ALTER TABLE Pub_HR_User ALTER COLUMN CompanyName varchar(11) NULL"},
                     {"UPDATE Pub_HR_User SET CompanyID = -2147483648 WHERE AutoID = 3"},
                     "SELECT CompanyName FROM Pub_HR_User WHERE AutoID = 3",
                     "-2147483648"},
        WidestValue {"IntegerIntoElevenUnicodeCharacters",
                     {"ALTER TABLE Pub_HR_User ALTER COLUMN CompanyName nvarchar(11) NULL"},
                     {"UPDATE Pub_HR_User SET CompanyID = -2147483648 WHERE AutoID = 3"},
                     "SELECT CompanyName FROM Pub_HR_User WHERE AutoID = 3",
                     "-2147483648"},
        WidestValue {"CaseResultAtItsColumnsWidth",
                     {},
                     {"UPDATE Pub_HR_User SET IdentityNo = '350102198503100000000000000007' WHERE "
                      "AutoID = 7"},
                     "SELECT IdentityNo FROM Pub_HR_User WHERE AutoID = 7",
                     "350102198503100000000000000007"},
        WidestValue {"ConstantIntoOneCharacter",
                     {"ALTER TABLE Pub_HR_User ALTER COLUMN Census varchar(1) NULL"},
                     {},
                     "SELECT MAX(Census) FROM Pub_HR_User",
                     "1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Constraints the run meets as the check judged them: the run the check lets through passes the
// server's own checks, and the server stops the copy the check refuses.
struct ConstraintCase
{
    const char *name;
    std::vector<CategoryId> categories;
    std::vector<std::string> targetChanges;
    std::vector<std::string> sourceChanges;
    const char *filled; // a constrained table the run refills, with every source row
};

void PrintTo(const ConstraintCase &c, std::ostream *out)
{
    *out << c.name;
}

class ConstraintsTheRunMeets : public DataCheck, public testing::WithParamInterface<ConstraintCase>
{
};

TEST_P(ConstraintsTheRunMeets, AreNoFindingAndTheRunPasses)
{
    const ConstraintCase &c = GetParam();
    for (const std::string &sql : c.targetChanges)
        f.target.execute(sql);
    for (const std::string &sql : c.sourceChanges)
        f.source.execute(sql);
    const JobResult result = check(c.categories);
    EXPECT_TRUE(result.findings.isEmpty()) << errorsOf(result.findings);
    ASSERT_EQ(f.run(c.categories), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.target.count(c.filled), f.source.count(c.filled));
}

const ConstraintCase constraintsTheRunMeets[] = {
    // The target's departments are empty until the run's own copy fills them.
    {"AKeyAnEarlierCopySatisfies",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_HR_User ADD CONSTRAINT FK_User_Dept FOREIGN KEY (DeptID) "
      "REFERENCES Pub_Hr_Dept (DeptId)"},
     {},
     "Pub_HR_User"},
    // Department 6's parent comes in the same copy, before and after it.
    {"ASelfReference",
     {CategoryId::Personnel},
     {"ALTER TABLE Pub_Hr_Dept ADD CONSTRAINT FK_Dept_Parent FOREIGN KEY (PDeptId) "
      "REFERENCES Pub_Hr_Dept (DeptId)"},
     {"UPDATE Pub_Hr_Dept SET PDeptId = NULL WHERE PDeptId = 0",
      "UPDATE Pub_Hr_Dept SET PDeptId = 6 WHERE DeptId = 3"},
     "Pub_Hr_Dept"},
    {"DisabledConstraints",
     {CategoryId::Personnel, CategoryId::Areas},
     {"CREATE TABLE AreaTotals (Total int NOT NULL PRIMARY KEY)",
      "ALTER TABLE Park_AreaParams ADD CONSTRAINT FK_Area_Total FOREIGN KEY (Total) "
      "REFERENCES AreaTotals (Total)",
      "ALTER TABLE Park_AreaParams ADD CONSTRAINT CK_Area_Total CHECK (Total < 0)",
      "ALTER TABLE Park_AreaParams NOCHECK CONSTRAINT ALL",
      "ALTER TABLE Pub_Hr_Dept ADD CONSTRAINT FK_Dept_Parent FOREIGN KEY (PDeptId) "
      "REFERENCES Pub_Hr_Dept (DeptId)",
      "ALTER TABLE Pub_Hr_Dept NOCHECK CONSTRAINT FK_Dept_Parent"},
     {},
     "Park_AreaParams"},
    // Checks that hold for every row; one reads a column the copy leaves NULL, so it is unknown.
    {"ChecksThatHold",
     {CategoryId::Areas},
     {"ALTER TABLE Park_AreaParams ADD CONSTRAINT CK_Area_Total CHECK (Total BETWEEN 200 AND 400)",
      "ALTER TABLE Park_AreaParams ADD Zone int NULL",
      "ALTER TABLE Park_AreaParams ADD CONSTRAINT CK_Area_Zone CHECK (Zone > 0 AND Total > 0)"},
     {},
     "Park_AreaParams"},
};

INSTANTIATE_TEST_SUITE_P(DataChecks, ConstraintsTheRunMeets,
                         testing::ValuesIn(constraintsTheRunMeets),
                         [](const auto &info) { return std::string(info.param.name); });

// Department 1 in the target is referenced by a table the run does not refill.
class ReferencedTarget : public DataCheck
{
protected:
    ReferencedTarget()
    {
        f.target.execute("SET IDENTITY_INSERT Pub_Hr_Dept ON");
        f.target.execute("INSERT INTO Pub_Hr_Dept (DeptId, DeptName) VALUES (1, N'旧部门')");
        f.target.execute("SET IDENTITY_INSERT Pub_Hr_Dept OFF");
        f.target.execute("CREATE TABLE DeptNote (Id int NOT NULL PRIMARY KEY, DeptId int NULL "
                         "CONSTRAINT FK_Note_Dept REFERENCES Pub_Hr_Dept (DeptId))");
        f.target.execute("INSERT INTO DeptNote VALUES (1, 1), (2, 1), (3, NULL)");
    }
};

TEST_F(ReferencedTarget, ItsDeleteIsFoundBeforeAnythingIsDeleted)
{
    const JobResult result = check({CategoryId::Personnel});
    ASSERT_EQ(result.findings.size(), 1) << errorsOf(result.findings);
    const Finding &finding = result.findings.front();
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.database, QString::fromStdString(f.targetName));
    EXPECT_TRUE(sameName(finding.table, QStringLiteral("Pub_Hr_Dept")));
    for (const char *says : {"DeptNote", "2 行", "FK_Note_Dept", "不在本次导入中"})
        EXPECT_TRUE(finding.text.contains(QString::fromUtf8(says), Qt::CaseInsensitive))
            << errorsOf({finding});
    expectRefusedWithNothingChanged({CategoryId::Personnel});
}

// The server's error 547 naming `constraint`. tdslite answers in SQL Server's own words; another
// server may word it its own way (the real engine does), so there the number and the constraint's
// name are what count, the name compared as the case-insensitive collation compares it.
void expect547(const ServerUnderTest &server, const std::string &failure,
               const std::string &sqlServerWords, const std::string &constraint)
{
    if (server.isTdslite()) {
        EXPECT_EQ(failure.rfind(sqlServerWords + " \"" + constraint + "\"", 0), 0u) << failure;
        return;
    }
    EXPECT_EQ(failure.rfind("547: ", 0), 0u) << failure;
    EXPECT_TRUE(QString::fromStdString(failure).contains(QString::fromStdString(constraint),
                                                         Qt::CaseInsensitive))
        << failure;
}

TEST_F(ReferencedTarget, WithoutTheCheckTheCopyStopsWith547)
{
    f.op.ticked = {CategoryId::Personnel};
    const JobResult preview = previewRun(f.op, *f.connections, standardCatalogue());
    ASSERT_TRUE(preview.failure.isEmpty()) << preview.failure.toStdString();
    std::string failure;
    for (const PlannedBatch &batch : preview.plan.batches) {
        if (batch.kind != PlannedKind::Copy || batch.targetTable != u"Pub_Hr_Dept")
            continue;
        try {
            for (const QString &statement : batch.statements)
                f.target.execute(statement.toStdString());
        } catch (const std::runtime_error &error) {
            failure = error.what();
        }
    }
    expect547(f.server, failure,
              "547: The DELETE statement conflicted with the REFERENCE constraint", "FK_Note_Dept");
    EXPECT_EQ(f.target.count("Pub_Hr_Dept"), 1);
}

TEST_F(DataCheck, WithoutTheCheckACopyBreakingAKeyStopsWith547)
{
    f.target.execute("CREATE TABLE AreaTotals (Total int NOT NULL PRIMARY KEY)");
    f.target.execute("INSERT INTO AreaTotals VALUES (200), (300)");
    f.target.execute("ALTER TABLE Park_AreaParams ADD CONSTRAINT FK_Area_Total FOREIGN KEY (Total) "
                     "REFERENCES AreaTotals (Total)");
    f.op.ticked = {CategoryId::Areas};
    const JobResult preview = previewRun(f.op, *f.connections, standardCatalogue());
    ASSERT_TRUE(preview.failure.isEmpty()) << preview.failure.toStdString();
    std::string failure;
    for (const PlannedBatch &batch : preview.plan.batches)
        if (batch.kind == PlannedKind::Copy) {
            try {
                for (const QString &statement : batch.statements)
                    f.target.execute(statement.toStdString());
            } catch (const std::runtime_error &error) {
                failure = error.what();
            }
        }
    expect547(f.server, failure,
              "547: The INSERT statement conflicted with the FOREIGN KEY constraint",
              "FK_Area_Total");
    EXPECT_EQ(f.target.count("Park_AreaParams"), 0);
}

// "<table>：现有 N 行（将被删除），将导入 M 行" for each table, read back from a text.
std::map<std::string, std::pair<long long, long long>> countsIn(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("^(\\S+)：现有 (\\d+) 行（将被删除），将导入 (\\d+) 行$"),
        QRegularExpression::MultilineOption);
    std::map<std::string, std::pair<long long, long long>> counts;
    for (auto match = line.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        counts[m.captured(1).toStdString()]
            = {m.captured(2).toLongLong(), m.captured(3).toLongLong()};
    }
    counts.erase("合计"); // the totals, checked on their own
    return counts;
}

TEST_F(DataCheck, TheQuestionAndTheCheckShowEachTablesRowsNowAndToCome)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    // A target that holds rows already: the first run fills it, the second is asked about it.
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    f.source.execute("DELETE FROM Park_AreaParams WHERE Total = 400");

    std::map<std::string, long long> now;
    for (const TargetTable &table : allTargetTables())
        now[table.name] = f.target.count(table.name);

    const JobResult checked
        = check({CategoryId::Personnel, CategoryId::Cards, CategoryId::MonthlyFees,
                 CategoryId::TempFees, CategoryId::Areas, CategoryId::InLot});
    const auto reported = countsIn(checked.report);

    f.op.accept = false;
    ASSERT_EQ(f.runAll(), RunOutcome::Declined);
    ASSERT_EQ(f.op.confirmations.size(), 1);
    const QString question = f.op.confirmations.front();
    EXPECT_TRUE(question.startsWith(
        QStringLiteral("警告|数据将从 %1 导入到 %2 ,请确定是否正确\n")
            .arg(QString::fromStdString(f.sourceName), QString::fromStdString(f.targetName))))
        << question.toStdString();
    const auto asked = countsIn(question);
    EXPECT_EQ(asked, reported);
    ASSERT_EQ(asked.size(), allTargetTables().size()) << question.toStdString();

    f.op.accept = true;
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    long long totalNow = 0;
    long long totalComing = 0;
    for (const TargetTable &table : allTargetTables()) {
        ASSERT_TRUE(asked.contains(table.name)) << table.name;
        EXPECT_EQ(asked.at(table.name).first, now.at(table.name)) << table.name;
        EXPECT_EQ(asked.at(table.name).second, f.target.count(table.name)) << table.name;
        totalNow += asked.at(table.name).first;
        totalComing += asked.at(table.name).second;
    }
    EXPECT_EQ(asked.at("Park_AreaParams").second, 2);
    EXPECT_TRUE(question.contains(QStringLiteral("合计：现有 %1 行（将被删除），将导入 %2 行")
                                      .arg(totalNow)
                                      .arg(totalComing)))
        << question.toStdString();
}

// Above a million rows a table is not read to count it: the question shows the catalogue's
// figure, marked 约. The rows are made on the server, each insert doubling the table.
TEST_F(DataCheck, TheQuestionShowsATableAboveAMillionRowsAsTheCataloguesApproximateCount)
{
    const std::string columns = "AreaID, FreeMinutes, UseParkLotSys, NoStatistics";
    f.target.execute("INSERT INTO Park_AreaParams (" + columns + ") VALUES (1, 0, 0, 0)");
    for (long long rows = 1; rows < 1'000'001; rows *= 2)
        f.target.execute("INSERT INTO Park_AreaParams (" + columns + ") SELECT AreaID + "
                         + std::to_string(rows)
                         + ", FreeMinutes, UseParkLotSys, NoStatistics FROM Park_AreaParams");
    const long long held = f.target.count("Park_AreaParams");
    ASSERT_GT(held, 1'000'000);

    f.op.accept = false;
    ASSERT_EQ(f.run({CategoryId::Areas}), RunOutcome::Declined)
        << f.op.messages.join(u'\n').toStdString();
    ASSERT_EQ(f.op.confirmations.size(), 1);
    const QString question = f.op.confirmations.front();
    EXPECT_TRUE(question.contains(
        QStringLiteral("Park_AreaParams：现有 约 %1 行（将被删除），将导入 3 行").arg(held)))
        << question.toStdString();
    EXPECT_TRUE(
        question.contains(QStringLiteral("合计：现有 约 %1 行（将被删除），将导入 3 行").arg(held)))
        << question.toStdString();
    EXPECT_EQ(f.target.count("Park_AreaParams"), held);
    SKIP_UNLESS_TDSLITE(f.server, "the batches the server received");
    for (const QString &batch : f.server.receivedBatches())
        EXPECT_FALSE(batch.contains(QStringLiteral("count_big(*) from Park_AreaParams"),
                                    Qt::CaseInsensitive))
            << "the large table was read to count it";
    EXPECT_EQ(f.target.count("Park_AreaParams"), held);
}

} // namespace
} // namespace qkq::testing_categories
