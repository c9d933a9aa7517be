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

// An index keeps a changing column only where the server allows it: a varchar, nvarchar or
// varbinary column growing in its own type, in an index that is no primary key. Otherwise 5074
// names the index, and the column stays as it was. Every index has its statistics, which
// sys.stats and sys.stats_columns show as the index's own; no module can be schema-bound, so
// sys.sql_expression_dependencies holds no such reference.
TEST_F(AlterTable, IndexedColumnChangesOnlyWhereTheServerAllowsIt)
{
    ok("create table ix(id int primary key, v varchar(10) null, f char(10) null)\n"
       "create index IX_v on ix(v)\n"
       "create index IX_f on ix(f)");
    EXPECT_THAT(rows("select s.name, s.user_created, c.name from sys.stats s "
                     "join sys.stats_columns sc on sc.object_id = s.object_id "
                     "and sc.stats_id = s.stats_id "
                     "join sys.columns c on c.object_id = sc.object_id "
                     "and c.column_id = sc.column_id "
                     "where s.object_id = object_id('ix') and s.name like 'IX%' order by s.name"),
                ElementsAre("IX_f|0|f", "IX_v|0|v"));
    EXPECT_THAT(rows("select count(*) from sys.sql_expression_dependencies "
                     "where is_schema_bound_reference = 1"),
                ElementsAre("0"));

    ok("alter table ix alter column v varchar(100) null");
    const auto refused = error("alter table ix alter column f char(100) null");
    EXPECT_EQ(refused.number, 5074);
    EXPECT_EQ(refused.text, "The index 'IX_f' is dependent on column 'f'.");
    EXPECT_EQ(error("alter table ix alter column v nvarchar(100) null").number, 5074);
    EXPECT_EQ(error("alter table ix alter column id bigint not null").number, 5074);
    EXPECT_THAT(rows("select name, TYPE_NAME(system_type_id), max_length from sys.columns "
                     "where object_id = object_id('ix') order by column_id"),
                ElementsAre("id|int|4", "v|varchar|100", "f|char|10"));
}
