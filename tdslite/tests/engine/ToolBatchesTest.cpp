// The batch shapes the migration tool sends, end to end across two databases: identity copies,
// plain copies, the schema batch and the HasSend probe. Outcomes are read back with queries of
// their own.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char *const kSource = "velquorYKT枫岭新城0329";
const char *const kTarget = "BS松溪商城";

std::string identityCopy(const std::string &table, const std::string &columns,
                         const std::string &select, const std::string &source,
                         const std::string &filter = "")
{
    return "SET IDENTITY_INSERT " + table + "  ON\r\ndelete from " + table + "\r\ninsert into "
        + table + "(" + columns + ")\r\nselect " + select + "\r\nfrom " + source
        + (filter.empty() ? "" : " " + filter) + "\r\nSET IDENTITY_INSERT " + table + "  OFF";
}

std::string plainCopy(const std::string &table, const std::string &columns,
                      const std::string &select, const std::string &source,
                      const std::string &filter = "")
{
    return "delete from " + table + "\r\ninsert into " + table + "(" + columns + ")\r\nselect "
        + select + "\r\nfrom " + source + (filter.empty() ? "" : " " + filter);
}

} // namespace

class ToolBatches : public EngineTest
{
protected:
    void SetUp() override
    {
        ok(std::string("create database ") + kSource + "\ncreate database [" + kTarget + "]");
        source_ = open(kSource);
        target_ = open(kTarget);
        ok(*source_, R"(
create table Pub_Hr_Dept(DeptId int identity(1,1) primary key, DeptName varchar(50) null,
  PDeptId int null, Remark varchar(100) null, CDateTime datetime null)
create table Pub_HR_User(AutoID int identity(1,1) not null, UserNo varchar(20) not null,
  FstName varchar(50) null, IdentityNo varchar(30) null, Mobile varchar(20) null,
  CompanyID int null)
create table park_cardinfo(AutoID int identity(1,1) not null, CardNo varchar(20) not null,
  UserNo varchar(20) null, MonthTariff money null)
create table Park_InDatadetail(AutoID int identity(1,1) not null, CardInID varchar(40) not null,
  InLicensePlate nvarchar(20) null, Charge decimal(10,2) null, CalcChargeInsert int null)
create table Park_InData(CardInID varchar(40) not null, CardNo varchar(20) null, HasSend bit null)
)");
        ok(*target_, R"(
create table Pub_Hr_Dept(DeptId int identity(1,1) primary key, DeptName varchar(20) not null,
  PDeptId int null, Remark varchar(100) null, CDateTime datetime null)
create table Pub_HR_User(AutoID int identity(1,1) not null, UserNo varchar(20) not null,
  FstName nvarchar(10) null, IdentityNo varchar(30) not null, Mobile varchar(20) not null,
  CompanyName varchar(50) null, Census varchar(2) null)
create table park_cardinfo(AutoID int identity(1,1) not null, CardNo varchar(20) not null,
  UserNo varchar(20) null, MonthTariff money null, UseReserved int not null)
create table Park_InDataDetail(AutoID int identity(1,1) not null, CardInID varchar(40) not null,
  InLicensePlate nvarchar(20) null, Charge decimal(10,2) null)
create table Park_InChargeCenter(ID int identity(1,1) not null, CardNo nvarchar(20) null,
  CardInId varchar(40) null, Charge decimal(10,2) null, CenterCharge int null)
create table Park_InData(CardInID varchar(40) not null, CardNo varchar(20) null, HasSend bit null)
)");
    }

    std::unique_ptr<tdslite::Session> source_;
    std::unique_ptr<tdslite::Session> target_;
};

TEST_F(ToolBatches, SchemaBatchWidensExistingColumnsAndSkipsMissingOnes)
{
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('总部')");
    const std::string schemaBatch
        = "if exists(select * from dbo.syscolumns where id = object_id(N'[dbo].[Pub_Hr_Dept]') and "
          "name = N'DeptName' )\r\n"
          "alter table Pub_Hr_Dept alter column DeptName varchar(100) null\r\n"
          "if exists(select * from dbo.syscolumns where id = object_id(N'[dbo].[Pub_HR_User]') and "
          "name = N'NoSuchColumn' )\r\n"
          "alter table Pub_HR_User alter column NoSuchColumn varchar(100) null";
    ok(*target_, schemaBatch);
    ok(*target_, schemaBatch); // runs at every personnel run, also when already widened
    EXPECT_THAT(rows(*target_,
                     "select length, isnullable, xtype from dbo.syscolumns where id = "
                     "object_id(N'Pub_Hr_Dept') and name = 'DeptName'"),
                ElementsAre("100|1|167"));
    EXPECT_THAT(rows(*target_, "select DeptName from Pub_Hr_Dept"), ElementsAre("总部"));
}

TEST_F(ToolBatches, IdentityCopyKeepsSourceIdentitiesAcrossDatabases)
{
    ok(*source_,
       "insert into Pub_Hr_Dept(DeptName, PDeptId, CDateTime) values "
       "('总部', 0, '2023-05-01 08:30:00'), ('财务部', 1, NULL), ('保安部', 1, NULL)\n"
       "delete from Pub_Hr_Dept where DeptName = '财务部'");
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('old')");
    auto copy = ok(*target_,
                   identityCopy("Pub_Hr_Dept", "DeptId,DeptName,PDeptId,Remark,CDateTime",
                                "DeptId,DeptName,PDeptId,Remark,CDateTime",
                                std::string(kSource) + ".dbo.Pub_Hr_Dept"));
    EXPECT_THAT(copy.rowCounts[1], ::testing::Optional(1u)); // the delete
    EXPECT_THAT(copy.rowCounts[2], ::testing::Optional(2u)); // the insert
    EXPECT_THAT(
        rows(*target_, "select DeptId, DeptName, CDateTime from Pub_Hr_Dept order by DeptId"),
        ElementsAre("1|总部|2023-05-01 08:30:00.000", "3|保安部|NULL"));
    // The seed moved past the copied identities.
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('新部门')");
    EXPECT_THAT(rows(*target_, "select max(DeptId) from Pub_Hr_Dept"), ElementsAre("4"));
}

TEST_F(ToolBatches, BracketQuotedSourceNameWithSpacesWorksAndUnbracketedFails)
{
    ok("create database [CS 2024]");
    auto spaced = open("CS 2024");
    ok(*spaced,
       "create table Pub_Hr_Dept(DeptId int identity(1,1), DeptName varchar(50))\n"
       "insert into Pub_Hr_Dept(DeptName) values ('A')");
    ok(*target_,
       identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                    "[CS 2024].dbo.Pub_Hr_Dept"));
    EXPECT_THAT(rows(*target_, "select DeptId, DeptName from Pub_Hr_Dept"), ElementsAre("1|A"));

    // Typed without brackets the name breaks the statement: the server reports a syntax error.
    auto broken = run(*target_,
                      identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                                   "CS 2024.dbo.Pub_Hr_Dept"));
    ASSERT_FALSE(broken.errors.empty());
    EXPECT_EQ(broken.errors[0].number, 102);
}

TEST_F(ToolBatches, PersonnelExceptionsFillEmptyIdentityAndMobileWithOne)
{
    ok(*source_,
       "insert into Pub_HR_User(UserNo, FstName, IdentityNo, Mobile, CompanyID) values "
       "('U1', '张三', NULL, '', 7), ('U2', '李四', '   ', '13800000000', NULL), "
       "('U3', 'Wang', '110101', NULL, 7)");
    ok(*target_,
       identityCopy("Pub_HR_User", "AutoID,UserNo,FstName,IdentityNo,Mobile,CompanyName,Census",
                    "AutoID,UserNo,FstName,case when IsNull(IdentityNo,'')='' then '1' "
                    "else IdentityNo end,case when IsNull(Mobile,'')='' then '1' else "
                    "Mobile end,CompanyID,'1'",
                    std::string(kSource) + ".dbo.Pub_HR_User"));
    EXPECT_THAT(
        rows(*target_,
             "select UserNo, FstName, IdentityNo, Mobile, CompanyName, Census "
             "from Pub_HR_User order by AutoID"),
        ElementsAre("U1|张三|1|1|7|1", "U2|李四|1|13800000000|NULL|1", "U3|Wang|110101|1|7|1"));
}

TEST_F(ToolBatches, CardsAreRenumberedByDescendingCardNumber)
{
    ok(*source_,
       "insert into park_cardinfo(CardNo, UserNo, MonthTariff) values "
       "('00A1', 'U1', 150.5), ('00b2', 'U2', NULL), ('00C3', 'U3', 0)");
    ok(*target_,
       identityCopy("park_cardinfo", "AutoID,CardNo,UserNo,MonthTariff,UseReserved",
                    "ROW_NUMBER() OVER(  ORDER BY CardNo DESC),CardNo,UserNo,MonthTariff,0",
                    std::string(kSource) + ".dbo.park_cardinfo"));
    EXPECT_THAT(rows(*target_,
                     "select AutoID, CardNo, MonthTariff, UseReserved from park_cardinfo "
                     "order by AutoID"),
                ElementsAre("1|00C3|0.0000|0", "2|00b2|NULL|0", "3|00A1|150.5000|0"));
}

TEST_F(ToolBatches, DetailRowsSplitByCalcChargeInsert)
{
    ok(*source_,
       "insert into Park_InDatadetail(CardInID, InLicensePlate, Charge, CalcChargeInsert) "
       "values ('IN1', N'粤B12345', 5, NULL), ('IN2', N'粤B22222', 6.5, 0), "
       "('IN3', N'京A00001', 10, 1), ('IN4', N'沪C99999', 3, 2)");
    std::string source = std::string(kSource) + ".dbo.Park_InDatadetail";
    ok(*target_,
       identityCopy("Park_InDataDetail", "AutoID,CardInID,InLicensePlate,Charge",
                    "AutoID,CardInID,InLicensePlate,Charge", source,
                    "where IsNull(CalcChargeInsert,0)=0"));
    ok(*target_,
       plainCopy("Park_InChargeCenter", "CardNo,CardInId,Charge,CenterCharge",
                 "InLicensePlate,CardInId,Charge,0", source, "where IsNull(CalcChargeInsert,0)=1"));
    EXPECT_THAT(rows(*target_,
                     "select AutoID, CardInID, InLicensePlate, Charge from "
                     "Park_InDataDetail order by AutoID"),
                ElementsAre("1|IN1|粤B12345|5.00", "2|IN2|粤B22222|6.50"));
    EXPECT_THAT(rows(*target_,
                     "select ID, CardNo, CardInId, Charge, CenterCharge from "
                     "Park_InChargeCenter"),
                ElementsAre("1|京A00001|IN3|10.00|0"));
}

TEST_F(ToolBatches, HasSendProbeFindsTheColumnOnlyWhereItExists)
{
    const std::string probe = "select * from dbo.syscolumns where id = object_id(N'Park_InData') "
                              "and name = N'HasSend' ";
    EXPECT_EQ(rows(*source_, probe).size(), 1u);
    ok(*source_, "alter table Park_InData drop column HasSend");
    EXPECT_THAT(rows(*source_, probe), IsEmpty());
}

TEST_F(ToolBatches, EmptySourceLeavesTargetEmpty)
{
    ok(*target_, "insert into Park_InDataDetail(CardInID) values ('stale')");
    auto copy = ok(*target_,
                   identityCopy("Park_InDataDetail", "AutoID,CardInID", "AutoID,CardInID",
                                std::string(kSource) + ".dbo.Park_InDatadetail"));
    EXPECT_THAT(copy.rowCounts[2], ::testing::Optional(0u));
    EXPECT_THAT(rows(*target_, "select count(*) from Park_InDataDetail"), ElementsAre("0"));
}

TEST_F(ToolBatches, FailingCopyLeavesTargetEmptiedAndIdentityInsertOn)
{
    ok(*source_, "insert into Pub_Hr_Dept(DeptName) values ('一个很长很长很长很长的部门名称啊')");
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('old')");
    auto copy = run(*target_,
                    identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                                 std::string(kSource) + ".dbo.Pub_Hr_Dept"));
    ASSERT_EQ(copy.errors.size(), 1u);
    EXPECT_EQ(copy.errors[0].number, 2628);
    EXPECT_EQ(copy.errors[0].line, 3);
    EXPECT_EQ(copy.errors[0].text,
              "String or binary data would be truncated in table 'BS松溪商城.dbo.Pub_Hr_Dept', "
              "column 'DeptName'. Truncated value: '一个很长很长很长很长'.");
    // The delete before the failing insert stays; the batch went on to switch identity insert off.
    EXPECT_THAT(rows(*target_, "select count(*) from Pub_Hr_Dept"), ElementsAre("0"));
    EXPECT_EQ(copy.failed.size(), 4u);
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('new')");
}
