// Every built-in function tdslite translates, each by the value the server gives for it, so a
// name bound to the wrong translation or a lost name fails here.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

struct FunctionCase
{
    const char *name;
    const char *query; // over the one row of table n
    const char *value;
};

const FunctionCase kFunctionCases[] = {
    {"Abs", "select abs(d) from n", "2.345"},
    {"Ceiling", "select ceiling(d) from n", "-2"},
    {"Floor", "select floor(d) from n", "-3"},
    {"Round", "select round(d, 1) from n", "-2.300"},
    {"Len", "select len(s + '  ') from n", "4"},
    {"DataLength", "select datalength(u) from n", "4"},
    {"Upper", "select upper(u) from n", "XY"},
    {"Lower", "select lower(u) from n", "xy"},
    {"Ltrim", "select '[' + ltrim('  ' + s) + ']' from n", "[ab]c]"},
    {"Rtrim", "select '[' + rtrim(s + '  ') + ']' from n", "[ab]c]"},
    {"Substring", "select substring(s, 2, 2) from n", "b]"},
    {"Left", "select left(s, 2) from n", "ab"},
    {"Right", "select right(s, 2) from n", "]c"},
    {"Replicate", "select replicate(u, 3) from n", "XyXyXy"},
    {"CharIndex", "select charindex('b', 'abcabc', 3) from n", "5"},
    {"QuoteName", "select quotename(s) from n", "[ab]]c]"},
    {"IsNull", "select isnull(null, i) from n", "7"},
    {"Coalesce", "select coalesce(null, null, i) from n", "7"},
    {"NullIfEqual", "select nullif(i, 7) from n", "NULL"},
    {"NullIfDifferent", "select nullif(i, 8) from n", "7"},
    {"Count", "select count(*) from n", "1"},
    {"CountBig", "select count_big(i) from n", "1"},
    {"Sum", "select sum(i) from n", "7"},
    {"Avg", "select avg(i) from n", "7"},
    {"Min", "select min(s) from n", "ab]c"},
    {"Max", "select max(u) from n", "Xy"},
    {"Year", "select year(dt) from n", "2024"},
    {"Month", "select month(dt) from n", "3"},
    {"Day", "select day(dt) from n", "5"},
    {"DateAdd", "select dateadd(day, 1, dt) from n", "2024-03-06 06:07:08.000"},
    {"DateDiff", "select datediff(day, '2024-03-01', dt) from n", "4"},
    {"GetDate", "select case when getdate() > '2020-01-01' then 1 else 0 end", "1"},
    {"SysDateTime", "select case when sysdatetime() > '2020-01-01' then 1 else 0 end", "1"},
    {"ObjectId", "select case when object_id('dbo.n') > 0 then 1 else 0 end", "1"},
    {"ObjectIdOfNothing", "select object_id('nosuch')", "NULL"},
    {"DbId", "select db_id('master')", "1"},
    {"DbName", "select db_name(1)", "master"},
    {"SchemaIdOfDbo", "select schema_id(N'dbo')", "1"},
    {"SchemaIdIgnoresCase", "select schema_id('SYS')", "4"},
    {"SchemaIdOfDefaultSchema", "select schema_id()", "1"},
    {"SchemaIdOfNothing", "select schema_id('nosuch')", "NULL"},
    {"SchemaIdOfNull", "select schema_id(null)", "NULL"},
    {"TypeNameOfSystemTypes",
     "select type_name(56) + N',' + type_name(231) + N',' + type_name('167') + N',' + "
     "isnull(type_name(9999), N'none')",
     "int,nvarchar,varchar,none"},
    {"ScopeIdentityBeforeAnyInsert", "select scope_identity()", "NULL"},
    {"HasPermsByName", "select has_perms_by_name('dbo.n', 'OBJECT', 'SELECT')", "1"},
};

} // namespace

class BuiltInFunctions : public EngineTest, public ::testing::WithParamInterface<FunctionCase>
{
protected:
    void SetUp() override
    {
        ok("create table n(i int, d decimal(9,3), s varchar(10), u nvarchar(10), dt datetime)\n"
           "insert into n values (7, -2.345, 'ab]c', N'Xy', '2024-03-05 06:07:08')");
    }
};

TEST_P(BuiltInFunctions, GiveTheServersValue)
{
    const FunctionCase &c = GetParam();
    EXPECT_THAT(rows(c.query), ElementsAre(c.value));
}

INSTANTIATE_TEST_SUITE_P(Engine, BuiltInFunctions, ::testing::ValuesIn(kFunctionCases),
                         [](const auto &info) { return std::string(info.param.name); });
