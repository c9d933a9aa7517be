// What the catalogue says of a column's storage, and the storage itself: text and ntext are
// catalogued with their 16-byte pointer as max_length, and a column made under SET ANSI_PADDING
// OFF keeps that setting, answers is_ansi_padded 0 and stores its values as the server does.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

class StorageAnswers : public EngineTest
{
protected:
    void SetUp() override { ok("create database [CS]\nuse CS"); }
};

TEST_F(StorageAnswers, TextAndNtextShowTheirPointerAndHoldWholeValues)
{
    ok("create table Memo(Body text null, Wide ntext null, Photo image null, Long varchar(max) "
       "null)\n"
       "insert into Memo values (replicate('a', 300), replicate(N'长', 300), 0x01, 'x')");
    EXPECT_THAT(rows("select c.name, ty.name, c.max_length, TYPE_NAME(c.system_type_id), "
                     "case when c.collation_name is null then 0 else 1 end from sys.columns c "
                     "join sys.types ty on ty.user_type_id = c.system_type_id "
                     "where c.object_id = object_id(N'Memo') order by c.column_id"),
                ElementsAre("Body|text|16|text|1", "Wide|ntext|16|ntext|1",
                            "Photo|image|16|image|0", "Long|varchar|-1|varchar|1"));
    EXPECT_THAT(rows("select datalength(Body), datalength(Wide) from Memo"),
                ElementsAre("300|600"));
}

// Each column's declaration, made under SET ANSI_PADDING OFF or ON, the value inserted, and what
// is stored: its DATALENGTH and is_ansi_padded.
struct PaddingCase
{
    const char *name;
    bool paddingOff;
    const char *declaration;
    const char *value;
    const char *expected; // DATALENGTH|is_ansi_padded
};

class AnsiPadding : public StorageAnswers, public ::testing::WithParamInterface<PaddingCase>
{
};

TEST_P(AnsiPadding, StoresTheValueAsTheServerDoes)
{
    const PaddingCase &c = GetParam();
    ok(std::string(c.paddingOff ? "SET ANSI_PADDING OFF\n" : "") + "create table T(v "
       + c.declaration + ")\nSET ANSI_PADDING ON\ninsert into T values (" + c.value
       + ")\n"
         "update T set v = v");
    EXPECT_THAT(rows("select datalength(v), c.is_ansi_padded from T cross join sys.columns c "
                     "where c.object_id = object_id(N'T')"),
                ElementsAre(c.expected));
}

const PaddingCase paddingCases[] = {
    {"VarcharTrimmed", true, "varchar(10) null", "'ab  '", "2|0"},
    {"NullableCharTrimmed", true, "char(10) null", "'ab'", "2|0"},
    {"NotNullCharPadded", true, "char(10) not null", "'ab'", "10|0"},
    {"VarbinaryZerosTrimmed", true, "varbinary(8) null", "0x010200", "2|0"},
    {"NullableBinaryTrimmed", true, "binary(4) null", "0x01", "1|0"},
    {"NotNullBinaryPadded", true, "binary(4) not null", "0x01", "4|0"},
    {"MaxKeepsBlanks", true, "varchar(max) null", "'ab  '", "4|0"},
    {"UnicodeKeepsBlanks", true, "nvarchar(10) null", "N'ab  '", "8|0"},
    {"OnKeepsBlanks", false, "varchar(10) null", "'ab  '", "4|1"},
    {"OnPadsNullableChar", false, "char(10) null", "'ab'", "10|1"},
    {"NumberIsNotPadded", false, "int null", "1", "4|0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AnsiPadding, ::testing::ValuesIn(paddingCases),
                         [](const ::testing::TestParamInfo<PaddingCase> &info) {
                             return std::string(info.param.name);
                         });

// The setting a column was made with stays with it: a later session's setting does not change it,
// and an ALTER COLUMN takes the setting at its own time.
TEST_F(StorageAnswers, PaddingIsTheColumnsOwnFromCreateOrAlter)
{
    ok("SET ANSI_PADDING OFF\ncreate table T(a varchar(10) null, b varchar(10) null)\n"
       "SET ANSI_PADDING ON\nalter table T alter column b varchar(12) null");
    ok("insert into T values ('x  ', 'y  ')");
    EXPECT_THAT(rows("select datalength(a), datalength(b) from T"), ElementsAre("1|3"));
    EXPECT_THAT(rows("select name, is_ansi_padded from sys.columns "
                     "where object_id = object_id(N'T') order by column_id"),
                ElementsAre("a|0", "b|1"));
}
