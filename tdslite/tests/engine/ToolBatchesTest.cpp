// The statements the migration tool sends, end to end across two databases: identity copies,
// plain copies, the widening of name columns and the HasSend probe. Like the tool, the tests send
// each statement on its own inside one transaction. Outcomes are read back with queries of
// their own.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char *const kSource = "velquorYKT枫岭新城0329";
const char *const kTarget = "BS松溪商城";

// A copy's statements as the tool words them: the identity shape switches IDENTITY_INSERT on for
// the delete and the insert and off again at its end.
struct CopyStatements
{
    std::vector<std::string> statements;
    std::string identityTable; // empty for a plain copy
};

std::string insertSelect(const std::string &table, const std::string &columns,
                         const std::string &select, const std::string &source,
                         const std::string &filter)
{
    return "insert into " + table + "(" + columns + ")\r\nselect " + select + "\r\nfrom " + source
        + (filter.empty() ? "" : " " + filter);
}

CopyStatements identityCopy(const std::string &table, const std::string &columns,
                            const std::string &select, const std::string &source,
                            const std::string &filter = "")
{
    return {{"SET IDENTITY_INSERT " + table + "  ON", "delete from " + table,
             insertSelect(table, columns, select, source, filter),
             "SET IDENTITY_INSERT " + table + "  OFF"},
            table};
}

CopyStatements plainCopy(const std::string &table, const std::string &columns,
                         const std::string &select, const std::string &source,
                         const std::string &filter = "")
{
    return {{"delete from " + table, insertSelect(table, columns, select, source, filter)}, ""};
}

std::string sourceTable(const std::string &table)
{
    return std::string("[") + kSource + "].dbo." + table;
}

// The statement that widens a name column to 100 characters within its own type, restating its
// nullability from the catalogue and its collation where it differs from the database's, and only
// where it is narrower.
std::string wideningStatement(const std::string &table, const std::string &column)
{
    return "declare @alter nvarchar(max)\r\n"
           "select @alter = N'alter table dbo.["
        + table + "] alter column [" + column
        + "] ' + TYPE_NAME(system_type_id) + N'(100)'"
          " + case when collation_name is null or collation_name = (select collation_name"
          " from sys.databases where database_id = DB_ID())"
          " then N'' else N' collate ' + collation_name end"
          " + case when is_nullable = 1 then N' null' else N' not null' end\r\n"
          "from sys.columns where object_id = object_id(N'dbo.["
        + table + "]') and name = N'" + column
        + "' and ((TYPE_NAME(system_type_id) in (N'varchar', N'char') and max_length between 1 "
          "and 99) or (TYPE_NAME(system_type_id) in (N'nvarchar', N'nchar') and max_length "
          "between 1 and 199))\r\n"
          "if @alter is not null exec (@alter)";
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

    // What the tool's batch runner sends: BEGIN TRANSACTION, each statement as a command of its
    // own up to the first that fails, then COMMIT TRANSACTION; after a failure ROLLBACK
    // TRANSACTION and, for an identity copy, SET IDENTITY_INSERT … OFF.
    struct ToolRun
    {
        std::vector<RecordingSink> statements; // those sent, in order
        bool failed = false;
    };
    ToolRun sendAsTheTool(tdslite::Session &session, const CopyStatements &copy)
    {
        ToolRun sent;
        ok(session, "BEGIN TRANSACTION");
        for (const std::string &statement : copy.statements) {
            sent.statements.push_back(run(session, statement));
            if (!sent.statements.back().errors.empty()) {
                sent.failed = true;
                break;
            }
        }
        if (!sent.failed) {
            ok(session, "COMMIT TRANSACTION");
            return sent;
        }
        run(session, "ROLLBACK TRANSACTION");
        if (!copy.identityTable.empty())
            run(session, "SET IDENTITY_INSERT " + copy.identityTable + " OFF");
        return sent;
    }
    // A run that must succeed, failing the test with the server's text otherwise.
    ToolRun sendAsTheToolOk(tdslite::Session &session, const CopyStatements &copy)
    {
        ToolRun sent = sendAsTheTool(session, copy);
        for (const RecordingSink &statement : sent.statements)
            for (const RecordedError &e : statement.errors)
                ADD_FAILURE() << "Msg " << e.number << ": " << e.text;
        return sent;
    }

    std::unique_ptr<tdslite::Session> source_;
    std::unique_ptr<tdslite::Session> target_;
};

namespace {

struct WideningCase
{
    const char *name;
    const char *column;
    const char *before; // TYPE_NAME, max_length, collation_name, is_nullable; "" for no column
    const char *after;
};

const WideningCase kWideningCases[] = {
    {"WiderColumnKeepsItsType", "Wide", "nvarchar|400|Chinese_PRC_CI_AS|1",
     "nvarchar|400|Chinese_PRC_CI_AS|1"},
    {"NarrowNvarcharStaysUnicode", "Narrow", "nvarchar|40|Chinese_PRC_CI_AS|1",
     "nvarchar|200|Chinese_PRC_CI_AS|1"},
    {"VarcharKeepsNotNullAndItsCollation", "Coded", "varchar|50|Chinese_PRC_BIN2|0",
     "varchar|100|Chinese_PRC_BIN2|0"},
    {"ExactlyOneHundredIsLeftAlone", "Exact", "char|100|Chinese_PRC_CI_AS|0",
     "char|100|Chinese_PRC_CI_AS|0"},
    {"MissingColumnIsSkipped", "NoSuchColumn", "", ""},
};

} // namespace

class Widening : public ToolBatches, public ::testing::WithParamInterface<WideningCase>
{
protected:
    void SetUp() override
    {
        ToolBatches::SetUp();
        ok(*target_,
           "create table Widen(Id int identity(1,1), Wide nvarchar(200) null, "
           "Narrow nvarchar(20) null, Coded varchar(50) collate Chinese_PRC_BIN2 not null, "
           "Exact char(100) not null)\n"
           "insert into Widen(Narrow, Coded, Exact) values (N'枫岭', 'aB', 'x')");
    }
    std::string catalogue(const std::string &column)
    {
        auto found = rows(*target_,
                          "select TYPE_NAME(system_type_id), max_length, collation_name, "
                          "is_nullable from sys.columns where object_id = object_id(N'Widen') "
                          "and name = N'"
                              + column + "'");
        return found.empty() ? "" : found[0];
    }
};

TEST_P(Widening, WidensWithinTheColumnsOwnTypeAndRunsAgainHarmlessly)
{
    const WideningCase &c = GetParam();
    EXPECT_EQ(catalogue(c.column), c.before);
    const CopyStatements widening {{wideningStatement("Widen", c.column)}, ""};
    sendAsTheToolOk(*target_, widening);
    EXPECT_EQ(catalogue(c.column), c.after);
    sendAsTheToolOk(*target_, widening);
    EXPECT_EQ(catalogue(c.column), c.after);
    EXPECT_THAT(rows(*target_, "select Narrow, Coded, Exact from Widen"),
                ElementsAre("枫岭|aB|" + std::string("x") + std::string(99, ' ')));
}

INSTANTIATE_TEST_SUITE_P(ToolBatches, Widening, ::testing::ValuesIn(kWideningCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Widening, WidenedNvarcharTakesCharactersNoCodePageHolds)
{
    sendAsTheToolOk(*target_, {{wideningStatement("Widen", "Narrow")}, ""});
    const std::string text = "𠀀한😀" + std::string(60, 'n'); // past the old 20 characters
    ok(*target_, "update Widen set Narrow = N'" + text + "'");
    EXPECT_THAT(rows(*target_, "select Narrow from Widen"), ElementsAre(text));
}

TEST_F(ToolBatches, WideningTheTargetsNameColumnsKeepsTheirRows)
{
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('总部')");
    sendAsTheToolOk(*target_, {{wideningStatement("Pub_Hr_Dept", "DeptName")}, ""});
    sendAsTheToolOk(*target_, {{wideningStatement("Pub_HR_User", "FstName")}, ""});
    EXPECT_THAT(rows(*target_,
                     "select name, TYPE_NAME(system_type_id), max_length, is_nullable from "
                     "sys.columns where name in (N'DeptName', N'FstName') order by name"),
                ElementsAre("DeptName|varchar|100|0", "FstName|nvarchar|200|1"));
    EXPECT_THAT(rows(*target_, "select DeptName from Pub_Hr_Dept"), ElementsAre("总部"));
}

TEST_F(ToolBatches, IdentityCopyKeepsSourceIdentitiesAcrossDatabases)
{
    ok(*source_,
       "insert into Pub_Hr_Dept(DeptName, PDeptId, CDateTime) values "
       "('总部', 0, '2023-05-01 08:30:00'), ('财务部', 1, NULL), ('保安部', 1, NULL)\n"
       "delete from Pub_Hr_Dept where DeptName = '财务部'");
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('old')");
    auto copy = sendAsTheToolOk(
        *target_,
        identityCopy("Pub_Hr_Dept", "DeptId,DeptName,PDeptId,Remark,CDateTime",
                     "DeptId,DeptName,PDeptId,Remark,CDateTime", sourceTable("Pub_Hr_Dept")));
    EXPECT_THAT(copy.statements[1].rowCounts[0], ::testing::Optional(1u)); // the delete
    EXPECT_THAT(copy.statements[2].rowCounts[0], ::testing::Optional(2u)); // the insert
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
    sendAsTheToolOk(*target_,
                    identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                                 "[CS 2024].dbo.Pub_Hr_Dept"));
    EXPECT_THAT(rows(*target_, "select DeptId, DeptName from Pub_Hr_Dept"), ElementsAre("1|A"));

    // Typed without brackets the name breaks the statement: the server reports a syntax error.
    auto broken = sendAsTheTool(*target_,
                                identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                                             "CS 2024.dbo.Pub_Hr_Dept"));
    ASSERT_TRUE(broken.failed);
    ASSERT_FALSE(broken.statements.back().errors.empty());
    EXPECT_EQ(broken.statements.back().errors[0].number, 102);
}

TEST_F(ToolBatches, PersonnelExceptionsFillEmptyIdentityAndMobileWithOne)
{
    ok(*source_,
       "insert into Pub_HR_User(UserNo, FstName, IdentityNo, Mobile, CompanyID) values "
       "('U1', '张三', NULL, '', 7), ('U2', '李四', '   ', '13800000000', NULL), "
       "('U3', 'Wang', '110101', NULL, 7)");
    sendAsTheToolOk(
        *target_,
        identityCopy("Pub_HR_User", "AutoID,UserNo,FstName,IdentityNo,Mobile,CompanyName,Census",
                     "AutoID,UserNo,FstName,case when IsNull(IdentityNo,'')='' then '1' "
                     "else IdentityNo end,case when IsNull(Mobile,'')='' then '1' else "
                     "Mobile end,CompanyID,'1'",
                     sourceTable("Pub_HR_User")));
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
    sendAsTheToolOk(
        *target_,
        identityCopy("park_cardinfo", "AutoID,CardNo,UserNo,MonthTariff,UseReserved",
                     "ROW_NUMBER() OVER(  ORDER BY CardNo DESC),CardNo,UserNo,MonthTariff,0",
                     sourceTable("park_cardinfo")));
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
    std::string source = sourceTable("Park_InDatadetail");
    sendAsTheToolOk(*target_,
                    identityCopy("Park_InDataDetail", "AutoID,CardInID,InLicensePlate,Charge",
                                 "AutoID,CardInID,InLicensePlate,Charge", source,
                                 "where IsNull(CalcChargeInsert,0)=0"));
    sendAsTheToolOk(*target_,
                    plainCopy("Park_InChargeCenter", "CardNo,CardInId,Charge,CenterCharge",
                              "InLicensePlate,CardInId,Charge,0", source,
                              "where IsNull(CalcChargeInsert,0)=1"));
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
    auto copy = sendAsTheToolOk(*target_,
                                identityCopy("Park_InDataDetail", "AutoID,CardInID",
                                             "AutoID,CardInID", sourceTable("Park_InDatadetail")));
    EXPECT_THAT(copy.statements[2].rowCounts[0], ::testing::Optional(0u));
    EXPECT_THAT(rows(*target_, "select count(*) from Park_InDataDetail"), ElementsAre("0"));
}

TEST_F(ToolBatches, FailingCopyRollsBackAndLeavesIdentityInsertOff)
{
    ok(*source_, "insert into Pub_Hr_Dept(DeptName) values ('一个很长很长很长很长的部门名称啊')");
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('old')");
    auto copy = sendAsTheTool(*target_,
                              identityCopy("Pub_Hr_Dept", "DeptId,DeptName", "DeptId,DeptName",
                                           sourceTable("Pub_Hr_Dept")));
    ASSERT_TRUE(copy.failed);
    ASSERT_EQ(copy.statements.size(), 3u); // the insert was the one that failed
    const RecordingSink &insert = copy.statements.back();
    ASSERT_EQ(insert.errors.size(), 1u);
    EXPECT_EQ(insert.errors[0].number, 2628);
    EXPECT_EQ(insert.errors[0].line, 1);
    EXPECT_EQ(insert.errors[0].text,
              "String or binary data would be truncated in table 'BS松溪商城.dbo.Pub_Hr_Dept', "
              "column 'DeptName'. Truncated value: '一个很长很长很长很长'.");
    // The rollback took the delete back with it.
    EXPECT_THAT(rows(*target_, "select DeptId, DeptName from Pub_Hr_Dept"), ElementsAre("1|old"));
    EXPECT_THAT(rows(*target_, "select @@trancount"), ElementsAre("0"));
    // IDENTITY_INSERT is off: the identity is generated again, and an explicit one is refused.
    ok(*target_, "insert into Pub_Hr_Dept(DeptName) values ('new')");
    EXPECT_THAT(rows(*target_, "select DeptId from Pub_Hr_Dept where DeptName = 'new'"),
                ElementsAre("2"));
    auto explicitIdentity
        = run(*target_, "insert into Pub_Hr_Dept(DeptId, DeptName) values (9, 'explicit')");
    ASSERT_EQ(explicitIdentity.errors.size(), 1u);
    EXPECT_EQ(explicitIdentity.errors[0].number, 544);
}
