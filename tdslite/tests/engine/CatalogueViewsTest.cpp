// object_id() and the catalogue views the tool and its fixtures query.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CatalogueViews : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create database [CS]\nuse CS\n"
           "create table Pub_Hr_Dept(DeptId int identity(1,1) primary key, "
           "DeptName varchar(50) not null, Budget decimal(12,2) null, Note nvarchar(max) null, "
           "Since datetime null default getdate())");
    }
};

TEST_F(CatalogueViews, ObjectIdResolvesEveryNameForm)
{
    auto id = rows("select object_id(N'Pub_Hr_Dept')");
    ASSERT_EQ(id.size(), 1u);
    EXPECT_NE(id[0], "NULL");
    for (const char *form : {"N'[dbo].[Pub_Hr_Dept]'", "'dbo.pub_hr_dept'", "N'CS.dbo.Pub_Hr_Dept'",
                             "N'[CS]..[Pub_Hr_Dept]'"})
        EXPECT_THAT(rows(std::string("select object_id(") + form + ")"), ElementsAre(id[0]))
            << form;
    EXPECT_THAT(rows("select object_id(N'NoSuch'), object_id(N'sys.Pub_Hr_Dept')"),
                ElementsAre("NULL|NULL"));
}

TEST_F(CatalogueViews, SyscolumnsDescribesEachColumn)
{
    EXPECT_THAT(rows("select name, xtype, length, colid, isnullable from dbo.syscolumns "
                     "where id = object_id(N'[dbo].[Pub_Hr_Dept]') order by colid"),
                ElementsAre("DeptId|56|4|1|0", "DeptName|167|50|2|0", "Budget|106|9|3|1",
                            "Note|231|-1|4|1", "Since|61|8|5|1"));
    EXPECT_THAT(rows("select name from syscolumns where id = object_id(N'Pub_Hr_Dept') and "
                     "name = N'deptname'"),
                ElementsAre("DeptName"));
}

TEST_F(CatalogueViews, ExistsTestDrivesIf)
{
    auto sink
        = ok("if exists(select * from dbo.syscolumns where id = object_id(N'[dbo].[Pub_Hr_Dept]') "
             "and name = N'DeptName' )\nselect 'yes'\nelse select 'no'\n"
             "if not exists (select 1 from sys.tables where name = 'Other') select 'absent'");
    ASSERT_EQ(sink.results.size(), 2u);
    EXPECT_EQ(sink.results[0].rows[0][0], "yes");
    EXPECT_EQ(sink.results[1].rows[0][0], "absent");
}

TEST_F(CatalogueViews, SysAndInformationSchemaViews)
{
    EXPECT_THAT(rows("select name from sys.tables"), ElementsAre("Pub_Hr_Dept"));
    EXPECT_THAT(
        rows("select c.name, c.is_identity, c.max_length from sys.columns c join sys.tables t "
             "on t.object_id = c.object_id where c.column_id <= 2 order by c.column_id"),
        ElementsAre("DeptId|1|4", "DeptName|0|50"));
    EXPECT_THAT(rows("select TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE from "
                     "INFORMATION_SCHEMA.TABLES"),
                ElementsAre("CS|dbo|Pub_Hr_Dept|BASE TABLE"));
    EXPECT_THAT(rows("select COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, "
                     "NUMERIC_PRECISION, NUMERIC_SCALE from information_schema.columns "
                     "where TABLE_NAME = 'Pub_Hr_Dept' and ORDINAL_POSITION in (2, 3)"
                     " order by ORDINAL_POSITION"),
                ElementsAre("DeptName|varchar|50|NO|NULL|NULL", "Budget|decimal|NULL|YES|12|2"));
}

TEST_F(CatalogueViews, ViewsSeeOnlyTheirOwnDatabase)
{
    ok("use master");
    EXPECT_THAT(rows("select name from sys.tables"), IsEmpty());
    EXPECT_THAT(rows("select name from CS.sys.tables"), ElementsAre("Pub_Hr_Dept"));
    EXPECT_THAT(rows("select object_id(N'Pub_Hr_Dept')"), ElementsAre("NULL"));
}

TEST_F(CatalogueViews, ResultColumnsCarryDeclaredTypes)
{
    auto sink
        = ok("select DeptId, DeptName, Budget, Note, Since, DeptId + 1 as next from Pub_Hr_Dept");
    ASSERT_EQ(sink.results.size(), 1u);
    const auto &c = sink.results[0].columns;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].type.id, tdslite::TypeId::Int);
    EXPECT_TRUE(c[0].identity);
    EXPECT_FALSE(c[0].nullable);
    EXPECT_EQ(c[1].type.id, tdslite::TypeId::VarChar);
    EXPECT_EQ(c[1].type.length, 50);
    EXPECT_EQ(c[2].type.id, tdslite::TypeId::Decimal);
    EXPECT_EQ(c[2].type.precision, 12);
    EXPECT_EQ(c[2].type.scale, 2);
    EXPECT_EQ(c[3].type.length, tdslite::kMaxLength);
    EXPECT_EQ(c[4].type.id, tdslite::TypeId::DateTime);
    EXPECT_EQ(utf8(c[5].name), "next");
}

// What a client reads to check a table before writing to it: each column's type by name, its
// default, and the login's rights on the table.
TEST_F(CatalogueViews, ColumnsJoinTypesDefaultsAndRights)
{
    EXPECT_THAT(rows("select c.name, ty.name, c.max_length, c.is_computed, "
                     "case when c.default_object_id <> 0 then 1 else 0 end "
                     "from sys.tables t join sys.columns c on c.object_id = t.object_id "
                     "join sys.types ty on ty.user_type_id = c.user_type_id "
                     "where t.schema_id = 1 and t.name in (N'pub_hr_dept', N'Other') "
                     "order by t.name, c.column_id"),
                ElementsAre("DeptId|int|4|0|0", "DeptName|varchar|50|0|0", "Budget|decimal|9|0|0",
                            "Note|nvarchar|-1|0|0", "Since|datetime|8|0|1"));
    EXPECT_THAT(rows("select name, system_type_id, max_length, precision, scale from sys.types "
                     "where name in ('nvarchar', 'money', 'tinyint') order by system_type_id"),
                ElementsAre("tinyint|48|1|3|0", "money|60|8|19|4", "nvarchar|231|8000|0|0"));
    auto defaults = rows("select distinct default_object_id from sys.columns");
    EXPECT_EQ(defaults.size(), 2u) << "one id for the default, 0 for the other columns";
}

TEST_F(CatalogueViews, HasPermsByNameAndQuotename)
{
    // The one login administers the server: every valid permission on what it names.
    EXPECT_THAT(rows("select HAS_PERMS_BY_NAME(N'dbo.' + QUOTENAME(t.name), N'OBJECT', N'DELETE'), "
                     "HAS_PERMS_BY_NAME(N'dbo.' + QUOTENAME(t.name), N'OBJECT', N'alter'), "
                     "HAS_PERMS_BY_NAME(t.name, N'OBJECT', N'NO SUCH RIGHT'), "
                     "HAS_PERMS_BY_NAME(NULL, N'OBJECT', N'SELECT') from sys.tables t"),
                ElementsAre("1|1|NULL|NULL"));
    EXPECT_THAT(rows("select QUOTENAME(N'a]b'), QUOTENAME(NULL), QUOTENAME(REPLICATE(N'x', 129))"),
                ElementsAre("[a]]b]|NULL|NULL"));
    EXPECT_EQ(error("select HAS_PERMS_BY_NAME(N'sa', N'LOGIN', N'IMPERSONATE')").number, 40517);
    EXPECT_EQ(error("select QUOTENAME(N'a', N'''')").number, 40517);
}
