// The comparison after real copies: source and target tables made by the test on tdslite, the
// copy run through the tool's own batch, then a change made to the target inside a transaction,
// and the comparison run on that transaction as the run will run it.

#include "migration/link/Connections.h"
#include "migration/plan/CopyBatch.h"
#include "migration/plan/RunPlan.h"
#include "migration/verify/CopyComparison.h"
#include "tests/support/EngineServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestLogin.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::EngineServer;

const QString sourceName = QStringLiteral("CS枫岭0329");
const QString targetName = QStringLiteral("BS枫岭");

CopySpec spec(CopyShape shape, const QString &table, QList<ColumnFeed> columns,
              const QString &filter = {})
{
    return {shape, table, table, std::move(columns), filter};
}

QList<ColumnFeed> sameNamed(const QStringList &names)
{
    QList<ColumnFeed> feeds;
    for (const QString &name : names)
        feeds << ColumnFeed {name, {}};
    return feeds;
}

// Departments keyed by their identity; cards without any key; payments whose identity the
// server fills; tickets whose identity the server fills beside the source's key, which the copy
// carries; ranked cards numbered by ROW_NUMBER.
const CopySpec departments
    = spec(CopyShape::Identity, QStringLiteral("Dept"),
           sameNamed({QStringLiteral("DeptId"), QStringLiteral("DeptName"), QStringLiteral("Code"),
                      QStringLiteral("Note"), QStringLiteral("Opened"), QStringLiteral("Budget")}));
const CopySpec cards = spec(CopyShape::Plain, QStringLiteral("Card"),
                            sameNamed({QStringLiteral("CardNo"), QStringLiteral("Owner")}));
const CopySpec payments = spec(CopyShape::Plain, QStringLiteral("Payment"),
                               {{QStringLiteral("CardNo"), {}},
                                {QStringLiteral("Amount"), {}},
                                {QStringLiteral("Kind"), QStringLiteral("0")}},
                               QStringLiteral("where IsNull(Settled,0)=1"));
const CopySpec tickets = spec(CopyShape::Plain, QStringLiteral("Ticket"),
                              sameNamed({QStringLiteral("TicketId"), QStringLiteral("Amount")}));
const CopySpec shifts = spec(CopyShape::Identity, QStringLiteral("Shift"),
                             sameNamed({QStringLiteral("ShiftId"), QStringLiteral("Name")}));
const CopySpec rankedCards
    = spec(CopyShape::Identity, QStringLiteral("RankedCard"),
           {{QStringLiteral("AutoID"), QStringLiteral("ROW_NUMBER() OVER(  ORDER BY CardNo DESC)")},
            {QStringLiteral("CardNo"), {}},
            {QStringLiteral("Balance"), {}},
            {QStringLiteral("Flag"), QStringLiteral("1")}});

// Long values into text columns, one of them from Unicode through the code page; values into
// columns made under SET ANSI_PADDING OFF, which store them trimmed; numbers into types that
// round them.
const CopySpec memos
    = spec(CopyShape::Plain, QStringLiteral("Memo"),
           sameNamed({QStringLiteral("MemoId"), QStringLiteral("Body"), QStringLiteral("Note")}));
const CopySpec plates
    = spec(CopyShape::Plain, QStringLiteral("Plate"),
           sameNamed({QStringLiteral("PlateId"), QStringLiteral("Code"), QStringLiteral("Fixed"),
                      QStringLiteral("Name"), QStringLiteral("Tag"), QStringLiteral("Seal")}));
const CopySpec tariffs
    = spec(CopyShape::Plain, QStringLiteral("Tariff"),
           sameNamed({QStringLiteral("TariffId"), QStringLiteral("Charge"), QStringLiteral("Flag"),
                      QStringLiteral("Ratio"), QStringLiteral("Label")}));

class CopyComparisonEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        server.execute({},
                       QStringLiteral("create database [%1]\ncreate database [%2]")
                           .arg(sourceName, targetName));
        server.execute(sourceName, QStringLiteral(R"(
create table Dept(DeptId int identity(1,1) primary key, DeptName nvarchar(50) null,
  Code varchar(10) null, Note nvarchar(20) null, Opened datetime null, Budget decimal(12,2) null)
SET IDENTITY_INSERT Dept ON
insert into Dept(DeptId, DeptName, Code, Note, Opened, Budget) values
  (1, N'总部', 'ABC', N'一楼', '2019-03-04 05:06:07.997', 1234.5),
  (5, N'财务部', 'FIN', NULL, '2020-01-01', -0.25),
  (7, N'后勤', '', N'', NULL, NULL)
SET IDENTITY_INSERT Dept OFF
create table Card(CardNo varchar(20) not null, Owner nvarchar(20) null)
insert into Card(CardNo, Owner) values ('A001', N'张三'), ('A002', NULL), ('A002', NULL)
create table Payment(CardNo varchar(20) null, Amount money null, Settled int null)
insert into Payment(CardNo, Amount, Settled) values
  ('P1', 10.5, 1), ('P1', 10.5, 1), ('P2', 3, NULL), ('P3', 0.0001, 1)
create table RankedCard(CardNo varchar(20) not null, Balance decimal(10,2) null)
insert into RankedCard(CardNo, Balance) values ('R1', 1.5), ('R3', NULL), ('R2', 100)
create table Shift(ShiftId int identity(1,1) not null, Name nvarchar(10) null)
insert into Shift(Name) values (N'早班'), (N'晚班')
create table Ticket(TicketId int identity(1,1) primary key, Amount money null)
insert into Ticket(Amount) values (5), (7), (NULL)
create table Memo(MemoId int primary key, Body varchar(500) null, Note nvarchar(300) null)
insert into Memo values (1, replicate('停车备注', 50), replicate(N'月卡', 100)),
  (2, replicate('x', 200), N'短'), (3, NULL, NULL)
create table Plate(PlateId int primary key, Code char(10) null, Fixed char(6) not null,
  Name varchar(20) null, Tag varbinary(8) null, Seal binary(4) null)
insert into Plate values (1, 'AB', 'F1', 'trailing  ', 0x010000, 0x02),
  (2, 'CD  ', 'F2  ', '', 0x00, 0x0300), (3, NULL, '', NULL, NULL, NULL)
create table Tariff(TariffId int primary key, Charge decimal(18,4) null, Flag int null,
  Ratio float null, Label nvarchar(10) null)
insert into Tariff values (1, 12.3456, 1, 0.5, N'月卡'), (2, 0.0050, 2, 0.1, N'临时'),
  (3, 7.1000, 0, NULL, NULL), (4, -1.2349, NULL, 2.25, N'ก'), (5, NULL, 1, 1, N'A')
)"));
        server.execute(targetName, QStringLiteral(R"(
create table Dept(DeptId int identity(1,1) primary key, DeptName nvarchar(50) not null,
  Code varchar(12) null, Note nvarchar(20) null, Opened datetime null, Budget decimal(12,2) null,
  Made datetime null default getdate())
create table Card(CardNo varchar(20) not null, Owner nvarchar(20) null)
create table Payment(AutoID int identity(1,1) primary key, CardNo varchar(20) null,
  Amount money null, Kind int not null)
create table RankedCard(AutoID int identity(1,1) primary key, CardNo varchar(20) not null,
  Balance decimal(10,2) null, Flag bit not null)
create table Shift(ShiftId int identity(1,1) not null, Name nvarchar(10) null)
create table Ticket(AutoID int identity(1,1) primary key, TicketId int not null,
  Amount money null)
create table Memo(MemoId int primary key, Body text null, Note text null)
SET ANSI_PADDING OFF
create table Plate(PlateId int primary key, Code char(10) null, Fixed char(6) not null,
  Name varchar(20) null, Tag varbinary(8) null, Seal binary(4) null)
SET ANSI_PADDING ON
create table Tariff(TariffId int primary key, Charge decimal(18,2) null, Flag bit null,
  Ratio real null, Label varchar(10) null)
)"));
        connections.open(Connections::Side::Target,
                         testing_support::localFields(server.port(), QStringLiteral("sa"),
                                                      server.password(), targetName));
    }

    // The copy as the run sends it, committed.
    PlannedBatch copied(const CopySpec &copy)
    {
        const db::Batch batch = copyBatch(copy, sourceName);
        link().runBatch(batch);
        PlannedBatch planned;
        planned.targetTable = copy.targetTable;
        planned.statements = batch.statements;
        planned.identityTable = batch.identityTable;
        planned.spec = &copy;
        return planned;
    }

    // Opens a transaction, makes the change in it, compares, and checks the comparison left the
    // transaction open and usable before rolling it back.
    CopyComparison compareAfter(const PlannedBatch &batch, const QString &change = {})
    {
        link().runAlone(QStringLiteral("begin transaction"), {});
        if (!change.isEmpty())
            link().runAlone(change, {});
        const CopyComparison comparison = compareCopy(link(), batch, sourceName);
        EXPECT_EQ(link().queryInteger(QStringLiteral("select @@TRANCOUNT")), 1)
            << comparison.text.toStdString();
        link().runAlone(QStringLiteral("rollback transaction"), {});
        return comparison;
    }

    // The changes the insert made that the comparison foresees or refuses.
    CopyComparison compareForeseeing(const CopySpec &copy, const QStringList &foreseen)
    {
        PlannedBatch batch = copied(copy);
        batch.foreseenChanges = foreseen;
        return compareAfter(batch);
    }

    EngineServer server;
    Connections connections {db::ClientSettings {QStringLiteral("FreeTDS"), 5}};
    DatabaseLink &link() { return connections.target(); }
};

TEST_F(CopyComparisonEndToEnd, AgreesWhenNothingChangedAfterTheCopy)
{
    for (const CopySpec *copy :
         {&departments, &cards, &payments, &tickets, &rankedCards, &shifts, &memos, &plates}) {
        const CopyComparison comparison = compareAfter(copied(*copy));
        EXPECT_EQ(comparison.outcome, CopyComparison::Outcome::Agreed)
            << copy->targetTable.toStdString() << ": " << comparison.text.toStdString();
        EXPECT_EQ(comparison.text, QStringLiteral("逐行核对一致"));
    }
}

struct ChangeCase
{
    const char *name;
    const CopySpec *copy;
    const char *change; // run on the target after the copy, in the comparison's transaction
    const char *expected; // the part of the text that names the difference, its count and keys
};

class ComparisonFindsTheChange : public CopyComparisonEndToEnd,
                                 public testing::WithParamInterface<ChangeCase>
{
};

TEST_P(ComparisonFindsTheChange, AndNamesTableColumnCountAndKeys)
{
    const ChangeCase &c = GetParam();
    const CopyComparison comparison = compareAfter(copied(*c.copy), QString::fromUtf8(c.change));
    ASSERT_EQ(comparison.outcome, CopyComparison::Outcome::Differs)
        << comparison.text.toStdString();
    EXPECT_TRUE(comparison.text.startsWith(
        QStringLiteral("核对不符：表 %1 导入后与源数据库 %2 的 %1 不一致：")
            .arg(c.copy->targetTable, sourceName)))
        << comparison.text.toStdString();
    EXPECT_TRUE(comparison.text.contains(QString::fromUtf8(c.expected)))
        << comparison.text.toStdString();
}

const ChangeCase changeCases[] = {
    {"ChangedValue", &departments, "update Dept set DeptName = N'总部二' where DeptId = 1",
     "列 DeptName 的值不同 1 行（键 DeptId：1）"},
    {"NullAgainstValue", &departments, "update Dept set Note = NULL where DeptId = 1",
     "列 Note 的值不同 1 行（键 DeptId：1）"},
    {"ValueAgainstNull", &departments, "update Dept set Budget = 0 where DeptId = 7",
     "列 Budget 的值不同 1 行（键 DeptId：7）"},
    {"EmptyAgainstNull", &departments, "update Dept set Note = NULL where DeptId = 7",
     "列 Note 的值不同 1 行（键 DeptId：7）"},
    {"CaseOnlyUnderCaseInsensitiveCollation", &departments,
     "update Dept set Code = 'abc' where DeptId = 1", "列 Code 的值不同 1 行（键 DeptId：1）"},
    {"TrailingSpace", &departments, "update Dept set Code = Code + ' ' where DeptId in (1, 5)",
     "列 Code 的值不同 2 行（键 DeptId：1、5）"},
    {"OneTickOfDatetime", &departments,
     "update Dept set Opened = '2019-03-04 05:06:07.993' where DeptId = 1",
     "列 Opened 的值不同 1 行（键 DeptId：1）"},
    {"MissingRow", &departments, "delete from Dept where DeptId = 5",
     "目标表中缺少 1 行（键 DeptId：5）"},
    {"ExtraRow", &departments,
     "SET IDENTITY_INSERT Dept ON\n"
     "insert into Dept(DeptId, DeptName) values (9, N'多出')\n"
     "SET IDENTITY_INSERT Dept OFF",
     "目标表中多出 1 行（键 DeptId：9）"},
    {"DuplicateRowInKeylessTable", &cards,
     "insert into Card(CardNo, Owner) values ('A001', N'张三')",
     "目标表中多出 1 行（按整行比对，行的 CardNo, Owner：A001, 张三 目标 2 行/源 1 行）"},
    {"OneOfTwoDuplicatesGone", &cards,
     "delete from Card where CardNo = 'A002'\ninsert into Card(CardNo) values ('A002')",
     "目标表中缺少 1 行（按整行比对，行的 CardNo, Owner：A002, NULL 目标 1 行/源 2 行）"},
    {"ChangedRowOfServerNumberedTable", &payments,
     "update Payment set Amount = 10.51 where AutoID = 1",
     "目标表中多出 1 行（按整行比对，行的 CardNo, Amount, Kind：P1, 10.51"},
    // A number stands for its bytes: NULL and 0 still differ.
    {"NumberToNullInTableWithoutKey", &payments,
     "update Payment set Amount = NULL where CardNo = 'P3'",
     "目标表中多出 1 行（按整行比对，行的 CardNo, Amount, Kind：P3, NULL, 0 目标 1 行/源 0 行）"},
    {"RowOutsideTheFilter", &payments,
     "insert into Payment(CardNo, Amount, Kind) values ('P2', 3, 0)", "目标表中多出 1 行"},
    {"ValueMatchedOnTheSourcesKey", &tickets, "update Ticket set Amount = 1 where TicketId = 2",
     "列 Amount 的值不同 1 行（键 TicketId：2）"},
    // The source's key is no key of the target: repeated there, rows are compared whole.
    {"SourcesKeyRepeatedInTheTarget", &tickets,
     "insert into Ticket(TicketId, Amount) values (2, 7)",
     "目标表中多出 1 行（按整行比对，行的 TicketId, Amount：2, 7"},
    // An identity without a key may repeat: matched on it, the copy would meet itself twice.
    {"RepeatedIdentityOfTableWithoutKey", &shifts,
     "SET IDENTITY_INSERT Shift ON\n"
     "insert into Shift(ShiftId, Name) values (1, N'早班')\n"
     "SET IDENTITY_INSERT Shift OFF",
     "目标表中多出 1 行（按整行比对，行的 ShiftId, Name：1, 早班 目标 2 行/源 1 行）"},
    // Every row meets a row on the key, as many rows on each side, and yet one target row took
    // another's key: two target rows met the same source row.
    {"IdentityTakenFromAnotherRowOfTableWithoutKey", &shifts,
     "delete from Shift where ShiftId = 2\n"
     "SET IDENTITY_INSERT Shift ON\n"
     "insert into Shift(ShiftId, Name) values (1, N'晚班')\n"
     "SET IDENTITY_INSERT Shift OFF",
     "目标表中多出 1 行（按整行比对，行的 ShiftId, Name：1, 晚班 目标 1 行/源 0 行）"},
    {"LongTextValue", &memos, "update Memo set Body = replicate('停车备注', 49) where MemoId = 1",
     "列 Body 的值不同 1 行（键 MemoId：1）"},
    // Trimmed storage leaves only trailing blanks unseen: any other change still shows.
    {"ValueOfColumnMadeWithoutPadding", &plates, "update Plate set Code = 'AC' where PlateId = 1",
     "列 Code 的值不同 1 行（键 PlateId：1）"},
    {"BytesOfColumnMadeWithoutPadding", &plates, "update Plate set Tag = 0x0101 where PlateId = 1",
     "列 Tag 的值不同 1 行（键 PlateId：1）"},
    {"PaddedColumnOfTableMadeWithoutPadding", &plates,
     "update Plate set Fixed = 'F9' where PlateId = 2", "列 Fixed 的值不同 1 行（键 PlateId：2）"},
    {"RankedCardsValueMatchedOnTheOrderKey", &rankedCards,
     "update RankedCard set Balance = 2 where CardNo = 'R1'",
     "列 Balance 的值不同 1 行（键 CardNo：R1）"},
    {"RankedCardsNumberedTwice", &rankedCards,
     "delete from RankedCard where CardNo = 'R3'\n"
     "SET IDENTITY_INSERT RankedCard ON\n"
     "insert into RankedCard(AutoID, CardNo, Balance, Flag) values (9, 'R3', NULL, 1)\n"
     "SET IDENTITY_INSERT RankedCard OFF",
     "列 AutoID 的编号不是从 1 起各一次的连续编号，涉及 3 行"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ComparisonFindsTheChange, testing::ValuesIn(changeCases),
                         [](const testing::TestParamInfo<ChangeCase> &info) {
                             return std::string(info.param.name);
                         });

// Ties in the order key are numbered either way: never recomputed, and the rows are then
// compared as multisets.
TEST_F(CopyComparisonEndToEnd, TiedOrderKeysAreComparedWithoutRecomputingTheNumbers)
{
    server.execute(sourceName,
                   QStringLiteral("insert into RankedCard(CardNo, Balance) "
                                  "values ('R2', 5), ('R2', 5)"));
    const PlannedBatch batch = copied(rankedCards);
    const CopyComparison agreed = compareAfter(batch);
    EXPECT_EQ(agreed.outcome, CopyComparison::Outcome::Agreed) << agreed.text.toStdString();

    const CopyComparison changed
        = compareAfter(batch,
                       QStringLiteral("update RankedCard set Balance = 6 where AutoID = "
                                      "(select max(AutoID) from RankedCard where CardNo = 'R2')"));
    ASSERT_EQ(changed.outcome, CopyComparison::Outcome::Differs) << changed.text.toStdString();
    EXPECT_TRUE(
        changed.text.contains(QStringLiteral("目标表中缺少 1 行（按整行比对，行的 CardNo, Balance, "
                                             "Flag：R2, 5.00, 1 目标 1 行/源 2 行）")))
        << changed.text.toStdString();
}

// The premise of the agreement above: the target stores the trimmed values, the source does not.
TEST_F(CopyComparisonEndToEnd, ColumnsMadeWithoutPaddingStoreTrimmedValues)
{
    copied(plates);
    EXPECT_EQ(link().queryInteger(
                  QStringLiteral("select sum(datalength(Code) + datalength(Name) + datalength(Tag) "
                                 "+ datalength(Seal)) from Plate where PlateId in (1, 2)")),
              2 + 8 + 1 + 1 + 2 + 0 + 0 + 1);
    EXPECT_EQ(link().queryInteger(QStringLiteral(
                  "select count(*) from sys.columns where object_id = object_id(N'Plate') "
                  "and is_ansi_padded = 0 and name in (N'Code', N'Name', N'Tag', N'Seal')")),
              4);
}

// Values the column's type changed on the way in: where the check foresaw it, a line each with
// the rows; where it did not, a difference.
TEST_F(CopyComparisonEndToEnd, CountsTheValuesTheInsertChangedWhereTheyWereForeseen)
{
    const CopyComparison comparison
        = compareForeseeing(tariffs,
                            {QStringLiteral("Charge"), QStringLiteral("flag"),
                             QStringLiteral("Ratio"), QStringLiteral("Label")});
    ASSERT_EQ(comparison.outcome, CopyComparison::Outcome::Agreed) << comparison.text.toStdString();
    EXPECT_EQ(comparison.notes,
              QStringList({QStringLiteral("Tariff.Charge：3 行按目标类型舍入"),
                           QStringLiteral("Tariff.Flag：1 行按目标类型舍入"),
                           QStringLiteral("Tariff.Ratio：1 行按目标类型舍入"),
                           QStringLiteral("Tariff.Label：1 行含目标列代码页中没有的字符，"
                                          "已按代码页替换")}));
    EXPECT_EQ(link().queryInteger(QStringLiteral("select count(*) from Tariff where Flag = 1")), 3);
}

TEST_F(CopyComparisonEndToEnd, RefusesValuesTheInsertChangedUnforeseen)
{
    const CopyComparison comparison = compareForeseeing(tariffs, {QStringLiteral("Charge")});
    ASSERT_EQ(comparison.outcome, CopyComparison::Outcome::Differs)
        << comparison.text.toStdString();
    for (const char *expected :
         {"列 Flag 的值导入时被目标列的类型改变 1 行", "列 Ratio 的值导入时被目标列的类型改变 1 行",
          "列 Label 的值含目标列代码页中没有的字符，导入时被替换 1 行"})
        EXPECT_TRUE(comparison.text.contains(QString::fromUtf8(expected)))
            << expected << " in " << comparison.text.toStdString();
    EXPECT_FALSE(comparison.text.contains(QStringLiteral("Charge")))
        << comparison.text.toStdString();
    EXPECT_TRUE(comparison.notes.isEmpty());
}

// Hundreds of rows on four key values: compared as multisets, without joining the repeats.
TEST_F(CopyComparisonEndToEnd, HeavilyRepeatedOrderKeysAreComparedAsMultisets)
{
    QStringList rows;
    for (int i = 0; i < 400; ++i)
        rows << QStringLiteral("('T%1', %2)").arg(i % 4).arg(i % 7);
    server.execute(sourceName,
                   QStringLiteral("insert into RankedCard(CardNo, Balance) values ")
                       + rows.join(QStringLiteral(", ")));
    const PlannedBatch batch = copied(rankedCards);
    const CopyComparison agreed = compareAfter(batch);
    EXPECT_EQ(agreed.outcome, CopyComparison::Outcome::Agreed) << agreed.text.toStdString();

    const CopyComparison changed = compareAfter(
        batch,
        QStringLiteral("update RankedCard set Balance = 9 where AutoID = "
                       "(select min(AutoID) from RankedCard where CardNo = 'T1' and Balance = 1)"));
    ASSERT_EQ(changed.outcome, CopyComparison::Outcome::Differs) << changed.text.toStdString();
    EXPECT_TRUE(
        changed.text.contains(QStringLiteral("目标表中多出 1 行（按整行比对，行的 CardNo, Balance, "
                                             "Flag：T1, 9.00, 1 目标 1 行/源 0 行）")))
        << changed.text.toStdString();
    EXPECT_TRUE(
        changed.text.contains(QStringLiteral("目标表中缺少 1 行（按整行比对，行的 CardNo, Balance, "
                                             "Flag：T1, 1.00, 1 目标 14 行/源 15 行）")))
        << changed.text.toStdString();
}

// A trigger that rewrites what the copy writes: the difference names it as the likely cause.
TEST_F(CopyComparisonEndToEnd, NamesTheEnabledTriggersWithADifference)
{
    server.execute(targetName,
                   QStringLiteral("create trigger UpperCode on Dept after insert as\n"
                                  "update Dept set Code = 'X' + Code"));
    const CopyComparison comparison = compareAfter(copied(departments));
    ASSERT_EQ(comparison.outcome, CopyComparison::Outcome::Differs)
        << comparison.text.toStdString();
    EXPECT_TRUE(
        comparison.text.contains(QStringLiteral("列 Code 的值不同 3 行（键 DeptId：1、5、7）")))
        << comparison.text.toStdString();
    EXPECT_TRUE(comparison.text.endsWith(
        QStringLiteral("表上启用的触发器 UpperCode 可能在导入时改写了这些行。")))
        << comparison.text.toStdString();
}

// A column the copy names that the target lacks: no comparison, and no agreement.
TEST_F(CopyComparisonEndToEnd, IsImpossibleWhenTheTargetLacksACopiedColumn)
{
    const PlannedBatch batch = copied(cards);
    server.execute(targetName, QStringLiteral("alter table Card drop column Owner"));
    const CopyComparison comparison = compareAfter(batch);
    EXPECT_EQ(comparison.outcome, CopyComparison::Outcome::Impossible);
    EXPECT_EQ(comparison.text,
              QStringLiteral("无法逐行核对表 Card：目标表中没有导入写入的列 Owner"));
}

} // namespace
} // namespace qkq
