// ALTER TABLE: changing a column's type and nullability against the rows already there, and
// adding and dropping columns.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

class AlterTable : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create table t(id int identity(1,1) primary key, name varchar(10) not null, "
           "qty varchar(10) null)\n"
           "insert into t(name, qty) values ('总部', '12'), ('b', NULL)");
    }
    std::string column(const std::string &name)
    {
        auto r = rows("select xtype, length, isnullable from dbo.syscolumns where id = "
                      "object_id('t') and name = '"
                      + name + "'");
        return r.empty() ? "missing" : r[0];
    }
};

TEST_F(AlterTable, WideningKeepsRowsAndChangesTheCatalogue)
{
    ok("alter table t alter column name varchar(100) null");
    EXPECT_EQ(column("name"), "167|100|1");
    ok("insert into t(name) values (NULL)");
    EXPECT_THAT(rows("select name from t order by id"), ElementsAre("总部", "b", "NULL"));
}

TEST_F(AlterTable, NarrowingBelowExistingDataFailsAndChangesNothing)
{
    auto e = error("alter table t alter column name varchar(3) not null");
    EXPECT_EQ(e.number, 2628);
    EXPECT_EQ(column("name"), "167|10|0");
    ok("alter table t alter column name varchar(4) not null");
    EXPECT_EQ(column("name"), "167|4|0");
}

TEST_F(AlterTable, NotNullOverExistingNullsFails)
{
    EXPECT_EQ(error("alter table t alter column qty varchar(10) not null").text,
              "Cannot insert the value NULL into column 'qty', table 'master.dbo.t'; column does "
              "not allow nulls. UPDATE fails.");
    ok("update t set qty = '0' where qty is null\nalter table t alter column qty varchar(10) not "
       "null");
    EXPECT_EQ(column("qty"), "167|10|0");
}

TEST_F(AlterTable, CollationAndNullabilityAreWhatTheStatementStates)
{
    ok("create table c(code varchar(10) collate chinese_prc_bin2 not null, plain nvarchar(5) "
       "null)\n"
       "insert into c values ('A1', N'枫')");
    auto catalogue = [&](const std::string &name) {
        auto r = rows("select TYPE_NAME(system_type_id), max_length, collation_name, is_nullable "
                      "from sys.columns where object_id = object_id(N'c') and name = N'"
                      + name + "'");
        return r.empty() ? "missing" : r[0];
    };
    EXPECT_EQ(catalogue("code"), "varchar|10|Chinese_PRC_BIN2|0");
    ok("alter table c alter column code varchar(20) collate Latin1_General_BIN2 not null");
    EXPECT_EQ(catalogue("code"), "varchar|20|Latin1_General_BIN2|0");
    // Left out, the collation becomes the database's and the column nullable.
    ok("alter table c alter column code varchar(20)");
    EXPECT_EQ(catalogue("code"), "varchar|20|Chinese_PRC_CI_AS|1");
    ok("alter table c alter column plain nvarchar(8) collate database_default not null");
    EXPECT_EQ(catalogue("plain"), "nvarchar|16|Chinese_PRC_CI_AS|0");
    EXPECT_THAT(rows("select code, plain from c"), ElementsAre("A1|枫"));

    EXPECT_EQ(error("alter table c alter column plain int collate Chinese_PRC_BIN2").number, 447);
    EXPECT_EQ(error("alter table c alter column plain nvarchar(8) collate Klingon_CI_AS").number,
              448);
    EXPECT_EQ(catalogue("plain"), "nvarchar|16|Chinese_PRC_CI_AS|0");
}

TEST_F(AlterTable, TypeChangeConvertsStoredValues)
{
    ok("alter table t alter column qty int null");
    EXPECT_EQ(column("qty"), "56|4|1");
    EXPECT_THAT(rows("select qty + 1 from t order by id"), ElementsAre("13", "NULL"));
    EXPECT_EQ(error("insert into t(name, qty) values ('c', 'x')").number, 245);
}

TEST_F(AlterTable, TypeChangeThatCannotConvertFails)
{
    ok("update t set qty = 'abc' where id = 2");
    EXPECT_EQ(error("alter table t alter column qty int").number, 245);
    EXPECT_EQ(column("qty"), "167|10|1");
}

TEST_F(AlterTable, MissingColumnIsReported)
{
    EXPECT_EQ(
        error("alter table t alter column nosuch int").text,
        "ALTER TABLE ALTER COLUMN failed because column 'nosuch' does not exist in table 't'.");
}

TEST_F(AlterTable, AddColumnsWithDefaultsAndIdentityKeepsOtherColumns)
{
    ok("alter table t add flag int not null default 0, note nvarchar(5) null default N'x'");
    EXPECT_THAT(rows("select id, flag, note from t order by id"),
                ElementsAre("1|0|NULL", "2|0|NULL"));
    ok("insert into t(name) values ('c')");
    EXPECT_THAT(rows("select flag, note from t where name = 'c'"), ElementsAre("0|x"));
    EXPECT_EQ(error("alter table t add must int not null").number, 4901);
}

TEST_F(AlterTable, DropColumnKeepsDataAndIdentity)
{
    ok("alter table t drop column qty");
    EXPECT_EQ(column("qty"), "missing");
    EXPECT_EQ(error("select qty from t").number, 207);
    ok("insert into t(name) values ('c')");
    EXPECT_THAT(rows("select id, name from t order by id"), ElementsAre("1|总部", "2|b", "3|c"));
}
