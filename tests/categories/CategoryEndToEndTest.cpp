// The six categories run by the tool against tdslite, the target checked with the test's own
// queries against the source it was filled from.

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "ServerNeeds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;
using tdslite::fixtures::quoteIdentifier;

// Compared whole with f.op.statuses, so each category's texts must come in this order and count,
// exactly as the tool reports them.
const QStringList personnelTexts
    = {QStringLiteral("部门资料导入完成..."), QStringLiteral("岗位资料导入完成..."),
       QStringLiteral("证件类型导入完成..."), QStringLiteral("公司信息导入完成..."),
       QStringLiteral("人事资料导入完成...")};
const QStringList cardTexts
    = {QStringLiteral("组别资料导入完成..."), QStringLiteral("卡片资料入完成..."),
       QStringLiteral("共用卡片资料导入完成..."), QStringLiteral("车辆资料导入完成...")};
const QStringList feeAndAreaTexts
    = {QStringLiteral("月卡缴费资料导入完成..."), QStringLiteral("临时车缴费资料导入完成..."),
       QStringLiteral("车场分区信息导入完成...")};
const QStringList inLotTexts = {QStringLiteral("场内车辆主表信息导入完成..."),
                                QStringLiteral("场内车辆明细表信息导入完成..."),
                                QStringLiteral("场内中央缴费信息导入完成...")};
// The single message a run leaves when every ticked category finished.
const QStringList finished = {QStringLiteral("导入完成")};

class Categories : public testing::Test
{
protected:
    // Source and target rows of the columns both tables share, less the given ones.
    void expectSameRows(const std::string &sourceTable, const std::string &targetTable,
                        const std::string &orderBy, std::initializer_list<std::string> except = {},
                        const std::string &sourceFilter = {})
    {
        // The column list both tables share, less the excepted ones, used unchanged in both
        // queries so rows line up column for column.
        const std::string columns
            = CategoryRunFixture::sharedColumns(sourceTable, targetTable, except);
        // The filter applies only to the source; the target is read whole, so it must hold exactly
        // the filtered rows and no others.
        const Rows expected = f.source.query(
            "SELECT " + columns + " FROM [" + sourceTable + "]"
            + (sourceFilter.empty() ? "" : " WHERE " + sourceFilter) + " ORDER BY " + orderBy);
        // An empty source would make the comparison pass with nothing copied, so it is refused.
        ASSERT_FALSE(expected.empty()) << sourceTable;
        EXPECT_EQ(
            f.target.query("SELECT " + columns + " FROM [" + targetTable + "] ORDER BY " + orderBy),
            expected)
            << targetTable << ": " << columns;
    }

    // True when every row of the target table satisfies the condition, and there are rows.
    void expectEveryRow(const std::string &table, const std::string &condition)
    {
        // Counting with and without the condition: equal counts mean no row fails it, and the
        // first check keeps an empty table from passing.
        const long long rows = f.target.count(table);
        EXPECT_GT(rows, 0) << table;
        EXPECT_EQ(f.target.count(table, condition), rows) << table << " where " << condition;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
};

TEST_F(Categories, PersonnelWidensNamesAndFillsMissingNumbers)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    // A name of 100 characters, the room the widening must make; the target must later return it
    // unchanged.
    const std::string longName(100, 'D');
    f.source.execute("UPDATE Pub_Hr_Dept SET DeptName = '" + longName + "' WHERE DeptId = 2");

    ASSERT_EQ(f.run({CategoryId::Personnel}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, personnelTexts);
    EXPECT_EQ(f.op.messages, finished);

    // Both start as narrower nvarchar columns and get room for 100 characters in their own type.
    for (const auto &[table, column] :
         {std::pair {"Pub_Hr_Dept", "DeptName"}, std::pair {"Pub_HR_User", "FstName"}}) {
        // INFORMATION_SCHEMA gives the length in characters, so nvarchar(100) shows as "100",
        // unlike sys.columns' bytes below.
        EXPECT_EQ(f.target.query("SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM "
                                 "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = '"
                                 + std::string(table) + "' AND COLUMN_NAME = '" + column + "'"),
                  (Rows {{"nvarchar", "100", "YES"}}))
            << column;
    }
    EXPECT_EQ(f.target.scalar("SELECT DeptName FROM Pub_Hr_Dept WHERE DeptId = 2"), longName);
    expectSameRows("Pub_Hr_Dept", "Pub_Hr_Dept", "DeptId");
    expectSameRows("Pub_HR_Duty", "Pub_HR_Duty", "DutyID");
    expectSameRows("Pub_HR_IdentityType", "Pub_HR_IdentityType", "ITID");

    // Company 7 keeps its id, and its people carry that id as their company name.
    EXPECT_EQ(
        f.target.query("SELECT AutoID, FullName FROM Pub_ExamineCompany ORDER BY AutoID"),
        f.source.query("SELECT CompanyID, CompanyName FROM Pub_Hr_Company ORDER BY CompanyID"));
    EXPECT_EQ(f.target.count("Pub_ExamineCompany", "AutoID = 7"), 1);

    // These four are left out of the shared compare because the copy fills or changes them; they
    // are checked on their own below.
    expectSameRows("Pub_HR_User", "Pub_HR_User", "AutoID",
                   {"IdentityNo", "Mobile", "Census", "Photo"});
    // The fifth column 'x' only reserves a slot for Census, overwritten below.
    Rows expected = f.source.query(
        "SELECT AutoID, IdentityNo, Mobile, CompanyID, 'x' FROM Pub_HR_User ORDER BY AutoID");
    // Empty or NULL IdentityNo and Mobile are expected as "1", CompanyName as the CompanyID text,
    // Census always "1"; a source row {5, NULL, "", 7, x} expects {5, "1", "1", 7, "1"}.
    for (Row &row : expected) {
        for (int column : {1, 2}) {
            if (row[column] == "NULL" || row[column].empty())
                row[column] = "1";
        }
        row[4] = "1";
    }
    // At least two rows of each kind make sure the fill is exercised, not only copying.
    ASSERT_GE(f.source.count("Pub_HR_User", "IdentityNo IS NULL OR IdentityNo = ''"), 2);
    ASSERT_GE(f.source.count("Pub_HR_User", "Mobile IS NULL OR Mobile = ''"), 2);
    EXPECT_EQ(f.target.query("SELECT AutoID, IdentityNo, Mobile, CompanyName, Census FROM "
                             "Pub_HR_User ORDER BY AutoID"),
              expected);
}

struct WideningCase
{
    const char *name;
    const char *targetColumn; // DeptName as the target declares it before the run; empty: as is
    Row widened; // type, max_length in bytes, is_nullable
    friend void PrintTo(const WideningCase &c, std::ostream *out) { *out << c.name; }
};

class NameWidening : public Categories, public testing::WithParamInterface<WideningCase>
{
protected:
    // sys.columns gives max_length in bytes and is_nullable as a bit, so nvarchar(100) reads as
    // "200" and "1".
    Rows deptNameColumn()
    {
        return f.target.query("SELECT TYPE_NAME(system_type_id), max_length, is_nullable, "
                              "collation_name FROM sys.columns WHERE object_id = "
                              "OBJECT_ID('Pub_Hr_Dept') AND name = 'DeptName'");
    }
};

// The personnel run makes room for 100 characters in the department name within the column's
// own type: its nullability and collation stay, a wider column is left alone, and Unicode text
// stays Unicode, also for what the new system writes later.
TEST_P(NameWidening, KeepsTypeNullabilityAndCollation)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    // An empty targetColumn keeps the fixture's declaration of DeptName.
    if (*GetParam().targetColumn)
        f.target.execute(std::string("ALTER TABLE Pub_Hr_Dept ALTER COLUMN DeptName ")
                         + GetParam().targetColumn);
    // Read before the run, so the expectation demands the collation the column had.
    const std::string collation = deptNameColumn().at(0).at(3);
    const std::string outsideCodePage = "\xF0\xA0\x80\x80\xED\x95\x9C"; // 𠀀한
    // A case is Unicode when its widened type starts with 'n', as nvarchar does.
    const bool unicode = GetParam().widened.at(0).front() == 'n';
    // Only an nvarchar column can hold characters outside a code page, so only those cases put
    // them into the source.
    if (unicode)
        f.source.execute("UPDATE Pub_Hr_Dept SET DeptName = N'" + outsideCodePage
                         + "部门' WHERE DeptId = 2");

    ASSERT_EQ(f.run({CategoryId::Personnel}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    // The expected row is the widened type, bytes and nullability, plus the collation read before
    // the run.
    Row expected = GetParam().widened;
    expected.push_back(collation);
    EXPECT_EQ(deptNameColumn(), (Rows {expected}));
    expectSameRows("Pub_Hr_Dept", "Pub_Hr_Dept", "DeptId");
    // A write after the run, on another row, shows the widened column still stores such characters
    // for later writers.
    if (unicode) {
        f.target.execute("UPDATE Pub_Hr_Dept SET DeptName = N'" + outsideCodePage
                         + "新部门' WHERE DeptId = 3");
        EXPECT_EQ(f.target.scalar("SELECT DeptName FROM Pub_Hr_Dept WHERE DeptId = 3"),
                  outsideCodePage + "新部门");
    }
}

// NarrowUnicodeGrows reaches nvarchar(100), 200 bytes; WiderLeftAlone stays nvarchar(200), 400
// bytes; the NOT NULL varchar(50) grows to varchar(100), 100 bytes, still not nullable, keeping
// its binary collation.
INSTANTIATE_TEST_SUITE_P(
    Categories, NameWidening,
    testing::Values(WideningCase {"NarrowUnicodeGrows", "", {"nvarchar", "200", "1"}},
                    WideningCase {"WiderLeftAlone", "nvarchar(200) NULL", {"nvarchar", "400", "1"}},
                    WideningCase {"NotNullVarcharKeepsItsCollation",
                                  "varchar(50) COLLATE Chinese_PRC_BIN2 NOT NULL",
                                  {"varchar", "100", "0"}}),
    [](const testing::TestParamInfo<WideningCase> &info) { return std::string(info.param.name); });

TEST_F(Categories, CardsAreRenumberedFromTheHighestCardNumber)
{
    ASSERT_EQ(f.run({CategoryId::Cards}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, cardTexts);

    // Source card numbers highest first, each given the next number from 1, so expected.size() + 1
    // is the AutoID that row should get.
    Rows expected;
    for (const Row &card : f.source.query("SELECT CardNo FROM park_cardinfo ORDER BY CardNo DESC"))
        expected.push_back({std::to_string(expected.size() + 1), card.front()});
    const Rows renumbered
        = f.target.query("SELECT AutoID, CardNo FROM park_cardinfo ORDER BY AutoID");
    EXPECT_EQ(renumbered, expected);
    ASSERT_FALSE(renumbered.empty());
    // The seed's highest card gets 1 and its lowest 5, so five cards renumbered.
    EXPECT_EQ(renumbered.front(), (Row {"1", "1000000995"}));
    EXPECT_EQ(renumbered.back(), (Row {"5", "1000000012"}));

    // AutoID is renumbered and AreaTimeRatio set to a constant, so neither is compared with the
    // source.
    expectSameRows("park_cardinfo", "park_cardinfo", "CardNo", {"AutoID", "AreaTimeRatio"});
    expectEveryRow(
        "park_cardinfo",
        "AreaTimeRatio = 0 AND DiscountSetAutoID = 0 AND UseReserved = 0 AND UploadStatus = 0");

    expectSameRows("Park_UserGroupM", "Park_UserGroupM", "GroupID");
    expectEveryRow("Park_UserGroupM",
                   "ReserveCount = 0 AND TeamChargeBygroup = 0 AND MaxChargeOfMonth = 0");

    // Every source card has HasSend = 1, so a target of all 0 shows the copy sets it rather than
    // carrying it over.
    ASSERT_EQ(f.source.count("Pub_CardInfo", "HasSend = 1"), f.source.count("Pub_CardInfo"));
    expectSameRows("Pub_CardInfo", "Pub_CardInfo", "CardID", {"HasSend"});
    expectEveryRow("Pub_CardInfo", "HasSend = 0");

    expectSameRows("Park_CarInfo", "Park_CarInfo", "CarID");
}

TEST_F(Categories, FeeTypesAndAreasTakeTheirConstants)
{
    ASSERT_EQ(f.run({CategoryId::MonthlyFees, CategoryId::TempFees, CategoryId::Areas}),
              RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, feeAndAreaTexts);

    expectSameRows("Park_MonthTariff", "Park_MonthTariff", "TariffID");

    // Some source PlateColor must be non-empty, or the empty target value would not show a
    // constant being written.
    ASSERT_GT(f.source.count("park_cartype", "PlateColor <> ''"), 0);
    expectSameRows("park_cartype", "park_cartype", "CarTypeID", {"PlateColor"});
    expectEveryRow("park_cartype", "PlateColor = '' AND NotInCenterCharge = 0 AND ETCCarType = 0");

    // Likewise a non-zero FreeMinutes makes the target's 0 a constant and not a copy.
    ASSERT_GT(f.source.count("Park_AreaParams", "FreeMinutes <> 0"), 0);
    expectSameRows("Park_AreaParams", "Park_AreaParams", "AreaID", {"FreeMinutes"});
    expectEveryRow("Park_AreaParams", "FreeMinutes = 0 AND UseParkLotSys = 0 AND NoStatistics = 0");
}

TEST_F(Categories, InLotSplitsDetailRowsByTheirChargeFlag)
{
    ASSERT_EQ(f.run({CategoryId::InLot}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, inLotTexts);

    // Without a source HasSend the copy leaves the target column alone.
    expectSameRows("Park_InData", "Park_InData", "CardInID", {"HasSend"});
    expectEveryRow(
        "Park_InData",
        "HasSend IS NULL AND PlateOperLog = '' AND CalcChargeType = 0 AND Visitor = 0 AND "
        "ThirdBusinessId = '' AND InTypeID = 0");

    // The seed holds flags NULL, 0, 1 and 2: exactly NULL and 0 become details, 1 payments.
    expectSameRows("Park_InDatadetail", "Park_InDataDetail", "AutoID", {},
                   "CalcChargeInsert IS NULL OR CalcChargeInsert = 0");
    expectEveryRow("Park_InDataDetail", "BillSN = ThirdPayId AND EtcIn = 0");

    // Positional with the target query below: InLicensePlate feeds CardNo and CardId,
    // ChargeDateTime three columns, InDateTime ChargeInDateTime, ParkTime two, OrderNo BillSN;
    // ordering by OrderNo and BillSN aligns the rows.
    const Rows payments = f.source.query(
        "SELECT InLicensePlate, InLicensePlate, CardInId, ChargeDateTime, ChargeDateTime, "
        "ChargeDateTime, InDateTime, ParkTime, ParkTime, Charge, Amount, DiscountParktime, "
        "DiscountMoney, Discount, Aeceivable, PayType, IsFree, ExchangeId, ScoreDiscountMoney, "
        "ScoreDiscount, ShoppingBillDiscountMoney, ShoppingBillDiscount, CarType, ChargeType, "
        "Remark, OrderNo, OutRemarkID, ThirdPayId, PostDateTime, AreaID "
        "FROM Park_InDatadetail WHERE CalcChargeInsert = 1 ORDER BY OrderNo");
    ASSERT_FALSE(payments.empty());
    EXPECT_EQ(
        f.target.query("SELECT CardNo, CardId, CardInId, ChargeDateTime, ChargeOutDateTime, "
                       "PayDateTime, ChargeInDateTime, ParkTime, ChargeTime, Charge, Amount, "
                       "DiscountParktime, DiscountMoney, Discount, Aeceivable, PayType, IsFree, "
                       "ExchangeId, ScoreDiscountMoney, ScoreDiscount, ShoppingBillDiscountMoney, "
                       "ShoppingBillDiscount, CarType, ChargeType, Remark, BillSN, OutRemarkID, "
                       "ThirdPayId, PostDateTime, AreaID FROM Park_InChargeCenter ORDER BY BillSN"),
        payments);
    expectEveryRow(
        "Park_InChargeCenter",
        "ChargeWorkStationNo = '' AND CenterCharge = 0 AND DeviceCharge = 0 AND Charger = 0 AND "
        "CalcType = 0");
}

TEST_F(Categories, InLotCarriesHasSendWhenTheSourceHasIt)
{
    // Adding HasSend to the source makes the copy take its probed form, so the column is carried
    // over.
    f.source.execute("ALTER TABLE Park_InData ADD HasSend bit NULL");
    f.source.execute("UPDATE Park_InData SET HasSend = 1 WHERE CardInID IN (1, 3)");
    f.source.execute("UPDATE Park_InData SET HasSend = 0 WHERE CardInID IN (2, 4)");

    ASSERT_EQ(f.run({CategoryId::InLot}), RunOutcome::Finished)
        << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, inLotTexts);
    EXPECT_EQ(f.target.query("SELECT CardInID, HasSend FROM Park_InData ORDER BY CardInID"),
              (Rows {{"1", "1"}, {"2", "0"}, {"3", "1"}, {"4", "0"}}));
    // No column excepted this time: HasSend too must match the source.
    expectSameRows("Park_InData", "Park_InData", "CardInID");
}

TEST_F(Categories, SecondRunGivesTheSameTarget)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    const std::vector<Rows> first = f.targetSnapshot();
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, personnelTexts + cardTexts + feeAndAreaTexts + inLotTexts);
    EXPECT_EQ(f.op.messages, finished);
    // A second full run must leave the target row for row as the first did, not doubled.
    EXPECT_EQ(f.targetSnapshot(), first);
}

// The target is first filled, then every source table emptied, so the second run must delete what
// is there even with nothing to copy.
TEST_F(Categories, EmptySourcesEmptyEveryTarget)
{
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    for (const auto &table : tdslite::fixtures::sourceTables())
        f.source.execute("DELETE FROM [" + table.name + "]");

    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.statuses, personnelTexts + cardTexts + feeAndAreaTexts + inLotTexts);
    EXPECT_EQ(f.op.messages, finished);
    for (const TargetTable &table : allTargetTables())
        EXPECT_EQ(f.target.count("[" + table.name + "]"), 0) << table.name;
}

// A copy that fails part-way through a category: what ran before stays, the failing table keeps
// what it had, and nothing after it runs.
struct FailureCase
{
    // Names the case in test output.
    const char *label;
    // Makes one copy fail and ensures the failing table holds rows before the run.
    std::vector<std::string> breakTarget; // statements run on the target before the run
    std::vector<CategoryId> ticked;
    std::string failingTable;
    std::string serverSays; // part of the server's message the operator must see
    QStringList statusesBefore;
    // Under commit-each these must hold rows afterwards; under the whole run they must equal their
    // state before it.
    std::vector<std::string> copiedBefore; // earlier copies of the category, kept
    // Must be empty after the failed run in both modes.
    std::vector<std::string> notReached; // later steps and categories, still empty
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.label;
}

class FailureInACategory : public Categories, public testing::WithParamInterface<FailureCase>
{
};

// Each table committing on its own keeps the copies before the failure; the run as one
// transaction leaves them as they were.
TEST_P(FailureInACategory, KeepsEarlierCopiesOnlyWhenEachTableCommitsAndStops)
{
    const FailureCase &c = GetParam();
    // At compatibility level 100 the server has no TRY_CONVERT: the check can only warn of the
    // declared types, and the copy meets the text.
    RUN_OR_SKIP_WHERE_REFUSED(f.server, f.target,
                              "ALTER DATABASE " + quoteIdentifier(f.targetName)
                                  + " SET COMPATIBILITY_LEVEL = 100");
    for (const std::string &statement : c.breakTarget)
        f.target.execute(statement);
    // A non-empty failing table makes "keeps what it had" observable.
    const Rows failingBefore = f.target.query("SELECT * FROM [" + c.failingTable + "]");
    ASSERT_FALSE(failingBefore.empty());
    // Taken before either run, compared under the whole-run mode, when nothing may change.
    std::map<std::string, Rows> copiedBefore;
    for (const std::string &table : c.copiedBefore)
        copiedBefore[table] = f.target.query("SELECT * FROM [" + table + "]");

    // The whole run goes first: its rollback leaves the target as snapshotted, while commit-each
    // then keeps its copies and would spoil the snapshot if run first.
    for (const bool commitEach : {false, true}) {
    SCOPED_TRACE(commitEach ? "each table" : "whole run");
    // Cleared so each pass's messages and statuses are its own.
    f.op.messages.clear();
    f.op.statuses.clear();
    f.op.commitEach = commitEach;
    EXPECT_EQ(f.run(c.ticked), RunOutcome::CopyFailed);
    ASSERT_EQ(f.op.messages.size(), 1);
    const QString message = f.op.messages.front();
    EXPECT_TRUE(message.startsWith(QStringLiteral("出错:"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(c.serverSays))) << message.toStdString();
    // After a failed copy the start button stays disabled.
    EXPECT_FALSE(f.op.startEnabled);
    // Only the statuses of steps that finished before the failure, in order.
    EXPECT_EQ(f.op.statuses, c.statusesBefore);

    EXPECT_EQ(f.target.query("SELECT * FROM [" + c.failingTable + "]"), failingBefore);
    for (const std::string &table : c.copiedBefore) {
        // Commit-each only needs the earlier tables filled; their exact rows are not compared.
        if (commitEach)
            EXPECT_GT(f.target.count("[" + table + "]"), 0) << table;
        else
            EXPECT_EQ(f.target.query("SELECT * FROM [" + table + "]"), copiedBefore[table])
                << table;
    }
    for (const std::string &table : c.notReached)
        EXPECT_EQ(f.target.count("[" + table + "]"), 0) << table;
    }
}

// The first case breaks Pub_HR_Duty's Remark, so Personnel keeps only its department copy; the
// second breaks Pub_CardInfo, so Cards keeps groups and cards, and Park_CarInfo and all in-lot
// tables stay empty.
INSTANTIATE_TEST_SUITE_P(
    Categories, FailureInACategory,
    testing::Values(
        // Text into a number column, which the check cannot tell without TRY_CONVERT.
        FailureCase {"TextIntoNumberColumn",
                     {"ALTER TABLE Pub_HR_Duty ALTER COLUMN Remark int NULL",
                      "SET IDENTITY_INSERT Pub_HR_Duty ON\n"
                      "INSERT INTO Pub_HR_Duty (DutyID, DutyName) VALUES (99, N'旧岗位')\n"
                      "SET IDENTITY_INSERT Pub_HR_Duty OFF"},
                     {CategoryId::Personnel, CategoryId::Cards},
                     "Pub_HR_Duty",
                     "Conversion failed",
                     {QStringLiteral("部门资料导入完成...")},
                     {"Pub_Hr_Dept"},
                     {"Pub_HR_IdentityType", "Pub_ExamineCompany", "Pub_HR_User", "Park_UserGroupM",
                      "park_cardinfo"}},
        // A later copy of the run; a value too long would be refused by the check instead.
        FailureCase {"TextIntoNumberColumnOfALaterCopy",
                     {"ALTER TABLE Pub_CardInfo ALTER COLUMN Remark int NULL",
                      "INSERT INTO Pub_CardInfo (CardNo, CardID, HasSend) VALUES ('9', 9, 1)"},
                     {CategoryId::Cards, CategoryId::InLot},
                     "Pub_CardInfo",
                     "Conversion failed",
                     {QStringLiteral("组别资料导入完成..."), QStringLiteral("卡片资料入完成...")},
                     {"Park_UserGroupM", "park_cardinfo"},
                     {"Park_CarInfo", "Park_InData", "Park_InDataDetail", "Park_InChargeCenter"}}),
    [](const auto &info) { return std::string(info.param.label); });

// Database names reach the server as names, whatever characters they hold.
struct NamePair
{
    const char *label;
    std::string source;
    std::string target;
};

void PrintTo(const NamePair &c, std::ostream *os)
{
    *os << c.label;
}

class DatabaseNames : public testing::TestWithParam<NamePair>
{
};

TEST_P(DatabaseNames, EveryCategoryCopiesBetweenThem)
{
    // Built inside try so a server refusing these names skips; with no named server in the
    // environment the refusal fails the test.
    std::unique_ptr<CategoryRunFixture> made;
    try {
        made = std::make_unique<CategoryRunFixture>(GetParam().source, GetParam().target);
    } catch (const std::runtime_error &refusal) {
        // The real engine takes no "]]" inside a bracketed name, so it cannot make these.
        if (!namedServerFromEnvironment())
            throw;
        GTEST_SKIP() << "the server refuses what this test needs: " << refusal.what();
    }
    CategoryRunFixture &f = *made;
    SKIP_FOR_OPEN_FAULT(refusesCollateInAlterColumn(f.server, f.target), kWideningRestatesCollate);
    ASSERT_EQ(f.runAll(), RunOutcome::Finished) << f.op.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.op.messages, finished);

    // Each source table paired with the target table its rows go to; the company table lands in
    // Pub_ExamineCompany.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"Pub_Hr_Dept", "Pub_Hr_Dept"},   {"Pub_Hr_Company", "Pub_ExamineCompany"},
        {"Pub_HR_User", "Pub_HR_User"},   {"park_cardinfo", "park_cardinfo"},
        {"Pub_CardInfo", "Pub_CardInfo"}, {"Park_MonthTariff", "Park_MonthTariff"},
        {"park_cartype", "park_cartype"}, {"Park_AreaParams", "Park_AreaParams"},
        {"Park_InData", "Park_InData"},
    };
    for (const auto &[from, to] : copies)
        EXPECT_EQ(f.target.count("[" + to + "]"), f.source.count("[" + from + "]")) << to;
    // Only detail rows flagged 1 become payments, so the counts must match that filter.
    EXPECT_EQ(f.target.count("Park_InChargeCenter"),
              f.source.count("Park_InDatadetail", "CalcChargeInsert = 1"));
}

// Names with spaces, a single and a doubled ']', apostrophes and CJK characters, each of which
// must reach the server as a name, both bracketed and in literals.
INSTANTIATE_TEST_SUITE_P(Categories, DatabaseNames,
                         testing::Values(NamePair {"Spaces", "CS 源 库", "BS 目标 库"},
                                         NamePair {"Brackets", "CS]src", "BS]]dst"},
                                         NamePair {"Quotes", "CS'src", "B'S'dst"},
                                         NamePair {"Cjk", "枫岭新城0329", "松溪商城"}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace qkq::testing_categories
