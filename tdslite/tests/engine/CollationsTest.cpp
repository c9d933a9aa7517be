// COLLATE clauses and the database's collation as the catalogue reports it: the default
// comparison treats a character code page 936 lacks as equal to the '?' varchar keeps of it,
// a binary collation tells them apart, and unknown collation names fail as on the server.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

// Each case is one condition that the parameterized test wraps in a CASE, so every case returns
// exactly one row.
struct CollationCase
{
    // Becomes the suffix of the generated test name, so it has to be unique and made only of
    // letters, digits and underscores.
    const char *name;
    // A T-SQL boolean expression pasted unchanged between "case when" and "then 1 else 0 end".
    const char *condition;
    const char *value; // "1" when the condition holds
};

// A binary collation on only one operand already makes the comparison binary. Trailing blanks are
// still ignored under a binary collation. A binary collation orders by code point, so 'B' (0x42)
// comes before 'a' (0x61).
const CollationCase kCollationCases[] = {
    {"CastToVarcharLosesWhatTheCodePageLacks",
     "cast(N'王䶮' as varchar(10)) collate Chinese_PRC_BIN2 = N'王?'", "1"},
    {"BinaryTellsLostCharacterApart",
     "cast(N'王䶮' as varchar(10)) collate Chinese_PRC_BIN2 = N'王䶮' collate Chinese_PRC_BIN2",
     "0"},
    {"OneSideBinaryIsEnough", "cast(N'王䶮' as varchar(10)) = N'王䶮' collate Latin1_General_BIN2",
     "0"},
    {"BinaryKeepsEqualText", "N'王五' collate Chinese_PRC_BIN2 = N'王五'", "1"},
    {"BinaryIsCaseSensitive", "'abc' collate Latin1_General_BIN2 = 'ABC'", "0"},
    {"DefaultIgnoresCase", "'abc' = 'ABC'", "1"},
    {"BinaryIgnoresTrailingBlanks", "'abc  ' collate Chinese_PRC_BIN2 = 'abc'", "1"},
    {"BinaryOrdersByCodePoint", "'B' collate Chinese_PRC_BIN2 < 'a'", "1"},
    {"DatabaseCollationByName", "'abc' collate Chinese_PRC_CI_AS = 'ABC'", "1"},
    {"DatabaseDefault", "'abc' collate database_default = 'ABC'", "1"},
};

class CollationComparison : public EngineTest, public ::testing::WithParamInterface<CollationCase>
{
};

// For DefaultIgnoresCase the query is "select case when 'abc' = 'ABC' then 1 else 0 end", and its
// single row must be "1".
TEST_P(CollationComparison, AnswersAsTheServer)
{
    EXPECT_THAT(
        rows(std::string("select case when ") + GetParam().condition + " then 1 else 0 end"),
        ElementsAre(GetParam().value));
}

// The lambda names each instance after its case, for example
// Collations/CollationComparison.AnswersAsTheServer/DefaultIgnoresCase.
INSTANTIATE_TEST_SUITE_P(Collations, CollationComparison, ::testing::ValuesIn(kCollationCases),
                         [](const auto &info) { return std::string(info.param.name); });

class Collations : public EngineTest
{
};

TEST_F(Collations, BinaryComparisonFindsCharactersLostInStoredRows)
{
    // INSERT ... SELECT converts the nvarchar values into varchar as they are stored. Row 1 loses
    // its second character, and row 2 comes through intact.
    ok("create table s (id int, n nvarchar(10)); create table d (id int, v varchar(10)); "
       "insert into s values (1, N'王䶮'), (2, N'王五'); "
       "insert into d select id, n from s");
    // Under the binary collation only row 1's stored varchar differs from its nvarchar source.
    EXPECT_THAT(rows("select s.id from s join d on d.id = s.id "
                     "where s.n collate Chinese_PRC_BIN2 <> d.v collate Chinese_PRC_BIN2"),
                ElementsAre("1"));
}

TEST_F(Collations, RefusedNamesAndOperands)
{
    // A name the engine does not know at all gets 448, with the name quoted.
    RecordedError invalid = error("select 1 where 'a' collate NoSuchCollation = 'a'");
    EXPECT_EQ(invalid.number, 448);
    EXPECT_EQ(invalid.text, "Invalid collation 'NoSuchCollation'.");
    // This name is refused with 40517, not with 448 as an unknown name is, even though
    // Latin1_General_BIN2 is accepted in the cases above.
    EXPECT_EQ(error("select 1 where 'a' collate Latin1_General_CS_AS = 'a'").number, 40517);
    // COLLATE on an int operand gets 447, which names the type.
    RecordedError notText = error("select 1 where 1 collate Chinese_PRC_BIN2 = 1");
    EXPECT_EQ(notText.number, 447);
    EXPECT_EQ(notText.text, "Expression type int is invalid for COLLATE clause.");
    // Two different explicit collations on the two sides of = conflict, and 468 names both
    // collations and the operation.
    RecordedError conflict
        = error("select 1 where 'a' collate Chinese_PRC_BIN2 = 'a' collate Chinese_PRC_CI_AS");
    EXPECT_EQ(conflict.number, 468);
    EXPECT_EQ(conflict.text,
              "Cannot resolve the collation conflict between \"Chinese_PRC_BIN2\" and "
              "\"Chinese_PRC_CI_AS\" in the equal to operation.");
}

TEST_F(Collations, CatalogueReportsTheDatabaseCollation)
{
    ok("create table c (i int, v varchar(5), n nchar(3))");
    // The int column has no collation (NULL). The varchar and nchar columns both report the
    // database's collation.
    EXPECT_THAT(rows("select name, collation_name from sys.columns "
                     "where object_id = object_id(N'c') order by column_id"),
                ElementsAre("i|NULL", "v|Chinese_PRC_CI_AS", "n|Chinese_PRC_CI_AS"));
    // The server and master report the same collation. An unknown database yields NULL instead of
    // an error.
    EXPECT_THAT(rows("select serverproperty('Collation'), databasepropertyex('master', "
                     "'Collation'), databasepropertyex('nosuch', 'Collation')"),
                ElementsAre("Chinese_PRC_CI_AS|Chinese_PRC_CI_AS|NULL"));
    // A property the engine does not support is refused with 40517.
    EXPECT_EQ(error("select serverproperty('IsClustered')").number, 40517);
}

} // namespace
