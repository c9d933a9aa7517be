// The server's error numbers, texts and lines, and how far each error reaches: the statement,
// the batch, or (under XACT_ABORT) the transaction.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

struct ErrorCase
{
    const char *name;
    const char *batch;
    int number;
    const char *text;
    int line;
};

const ErrorCase kErrorCases[] = {
    {"UnknownWord", "select 1\nselect * frm t", 102, "Incorrect syntax near 'frm'.", 2},
    {"MissingParenthesis", "select 1\n\ninsert into t(code values ('a')", 156,
     "Incorrect syntax near the keyword 'values'.", 3},
    {"ReservedWordOutOfPlace", "select * from where", 156,
     "Incorrect syntax near the keyword 'where'.", 1},
    {"UnclosedString", "select 'abc", 105,
     "Unclosed quotation mark after the character string 'abc'.", 1},
    {"MissingTable", "select * from nosuch", 208, "Invalid object name 'nosuch'.", 1},
    {"MissingDatabase", "select 1\nselect * from nodb.dbo.t", 208,
     "Invalid object name 'nodb.dbo.t'.", 2},
    {"MissingColumnInSelect", "select nosuch from t", 207, "Invalid column name 'nosuch'.", 1},
    {"MissingColumnInInsertList", "insert into t(code, nosuch) values ('a', 1)", 207,
     "Invalid column name 'nosuch'.", 1},
    {"AmbiguousColumn", "select id from t, u", 209, "Ambiguous column name 'id'.", 1},
    {"UnboundQualifier", "select x.id from t", 4104,
     "The multi-part identifier \"x.id\" could not be bound.", 1},
    {"Truncation", "insert into t(code) values ('abcdef')", 2628,
     "String or binary data would be truncated in table 'master.dbo.t', column 'code'. "
     "Truncated value: 'abcde'.",
     1},
    {"TruncationInCharacters", "insert into t(code, name) values ('a', N'一二三四五')", 2628,
     "String or binary data would be truncated in table 'master.dbo.t', column 'name'. "
     "Truncated value: '一二三四'.",
     1},
    {"NullIntoNotNull", "insert into t(name) values (N'x')", 515,
     "Cannot insert the value NULL into column 'code', table 'master.dbo.t'; column does not "
     "allow nulls. INSERT fails.",
     1},
    {"NullByUpdate", "insert into t(code) values ('a')\nupdate t set code = NULL", 515,
     "Cannot insert the value NULL into column 'code', table 'master.dbo.t'; column does not "
     "allow nulls. UPDATE fails.",
     2},
    {"SelectListShorter", "insert into t(code, name) select 'a'", 120,
     "The select list for the INSERT statement contains fewer items than the insert list. The "
     "number of SELECT values must match the number of INSERT columns.",
     1},
    {"SelectListLonger", "insert into t(code) select 'a', 'b'", 121,
     "The select list for the INSERT statement contains more items than the insert list. The "
     "number of SELECT values must match the number of INSERT columns.",
     1},
    {"FewerValues", "insert into t(code, name) values ('a')", 109,
     "There are more columns in the INSERT statement than values specified in the VALUES clause. "
     "The number of values in the VALUES clause must match the number of columns specified in "
     "the INSERT statement.",
     1},
    {"TextIntoInt", "insert into t(code, qty) values ('a', 'abc')", 245,
     "Conversion failed when converting the varchar value 'abc' to data type int.", 1},
    {"UnicodeTextIntoInt", "insert into t(code, qty) values ('a', N'x1')", 245,
     "Conversion failed when converting the nvarchar value 'x1' to data type int.", 1},
    {"ExplicitIdentityWhileOff", "insert into t(id, code) values (5, 'a')", 544,
     "Cannot insert explicit value for identity column in table 't' when IDENTITY_INSERT is set "
     "to OFF.",
     1},
    {"NoIdentityWhileOn", "set identity_insert t on\ninsert into t(code) values ('a')", 545,
     "Explicit value must be specified for identity column in table 't' either when "
     "IDENTITY_INSERT is set to ON or when a replication user is inserting into a NOT FOR "
     "REPLICATION identity column.",
     2},
    {"IdentityInsertOnElsewhere", "set identity_insert t on\nset identity_insert u on", 8107,
     "IDENTITY_INSERT is already ON for table 'master.dbo.t'. Cannot perform SET operation for "
     "table 'u'.",
     2},
    {"IdentityInsertWithoutIdentity", "set identity_insert plain on", 8106,
     "Table 'plain' does not have the identity property. Cannot perform SET operation.", 1},
    {"DatabaseExists", "create database MASTER", 1801,
     "Database 'MASTER' already exists. Choose a different database name.", 1},
    {"TableExists", "create table T(a int)", 2714,
     "There is already an object named 'T' in the database.", 1},
    {"UseMissingDatabase", "use nodb", 911,
     "Database 'nodb' does not exist. Make sure that the name is entered correctly.", 1},
    {"DropMissingTable", "drop table nosuch", 3701,
     "Cannot drop the table 'nosuch', because it does not exist or you do not have permission.", 1},
    {"DivideByZero", "select 1/0", 8134, "Divide by zero error encountered.", 1},
    {"UnknownFunction", "select frobnicate(1)", 195,
     "'frobnicate' is not a recognized built-in function name.", 1},
    {"UnsupportedFunction", "select replace(code, 'a', 'b') from t", 40517,
     "'replace' is not supported by tdslite.", 1},
    {"FunctionArgumentCount", "select len()", 174, "The len function requires 1 argument(s).", 1},
    {"AggregateOfAggregate", "select sum(count(*)) from t", 130,
     "Cannot perform an aggregate function on an expression containing an aggregate or a "
     "subquery.",
     1},
    {"UnsupportedForXml", "select * from t for xml auto", 40517,
     "'FOR XML' is not supported by tdslite.", 1},
    {"UndeclaredVariable", "select 1\nselect qty from t where qty = @Qty", 137,
     "Must declare the scalar variable \"@Qty\".", 2},
    {"VariableUsedBeforeItsDeclaration", "set @n = 1\ndeclare @n int", 137,
     "Must declare the scalar variable \"@n\".", 1},
    {"VariableDeclaredTwice", "declare @n int\nif 1 = 1 declare @N varchar(5)", 134,
     "The variable name '@N' has already been declared. Variable names must be unique within a "
     "query batch or stored procedure.",
     2},
    {"AssignmentMixedWithRetrieval", "declare @n int\nselect @n = qty, code from t", 141,
     "A SELECT statement that assigns a value to a variable must not be combined with "
     "data-retrieval operations.",
     2},
    {"VariableOfUnknownType", "declare @n frobnicated", 2715,
     "Column, parameter, or variable @n: Cannot find data type frobnicated.", 1},
    {"ExecOfProcedure", "exec sp_who", 40517, "'EXEC of a procedure' is not supported by tdslite.",
     1},
    {"ExecOfExpression", "exec ('select ' + ltrim('1'))", 102, "Incorrect syntax near 'ltrim'.", 1},
    {"TableVariable", "declare @rows table(a int)", 40517,
     "'table variables' is not supported by tdslite.", 1},
    {"UnsupportedTemporaryTables", "create table #work(a int)", 40517,
     "'temporary tables' is not supported by tdslite.", 1},
    {"CommitWithoutBegin", "commit", 3902,
     "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", 1},
    {"RollbackWithoutBegin", "rollback transaction", 3903,
     "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", 1},
};

} // namespace

class Errors : public EngineTest, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    void SetUp() override
    {
        ok("create table t(id int identity(1,1), code varchar(5) not null, name nvarchar(4) null, "
           "qty int null)\n"
           "create table u(id int identity(1,1), v int)\n"
           "create table plain(v int)");
    }
};

TEST_P(Errors, CarryNumberTextAndLine)
{
    const ErrorCase &c = GetParam();
    RecordedError e = error(c.batch);
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.line, c.line);
    EXPECT_GT(e.severity, 10);
}

INSTANTIATE_TEST_SUITE_P(Engine, Errors, ::testing::ValuesIn(kErrorCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OpenSession, MissingDatabaseIsLoginFailure4060)
{
    auto directory = std::filesystem::temp_directory_path() / "tdslite-open-session";
    std::filesystem::remove_all(directory);
    tdslite::engine::Engine engine(directory);
    try {
        engine.openSession(u"没有这个库");
        FAIL() << "opened a missing database";
    } catch (const tdslite::SqlError &e) {
        EXPECT_EQ(e.message().number, 4060);
        EXPECT_EQ(utf8(e.message().text),
                  "Cannot open database \"没有这个库\" requested by the login. The login failed.");
    }
    EXPECT_EQ(utf8(engine.openSession(u"")->currentDatabase()), "master");
    std::filesystem::remove_all(directory);
}

class ErrorReach : public EngineTest
{
protected:
    void SetUp() override { ok("create table t(id int, code varchar(3) not null)"); }
    std::vector<std::string> ids() { return rows("select id from t order by id"); }
};

TEST_F(ErrorReach, StatementErrorsLetTheBatchGoOn)
{
    auto sink = run("insert into t values (1, 'a')\n"
                    "insert into t values (2, 'toolong')\n"
                    "insert into t values (3, NULL)\n"
                    "insert into t values (4, 'd')");
    ASSERT_EQ(sink.errors.size(), 2u);
    EXPECT_EQ(sink.errors[0].number, 2628);
    EXPECT_EQ(sink.errors[1].number, 515);
    ASSERT_EQ(sink.notices.size(), 2u);
    EXPECT_EQ(sink.notices[0].text, "The statement has been terminated.");
    EXPECT_THAT(sink.failed, ElementsAre(false, true, true, false));
    EXPECT_THAT(ids(), ElementsAre("1", "4"));
}

TEST_F(ErrorReach, EachStatementIsAtomic)
{
    run("insert into t values (1, 'a'), (2, 'toolong'), (3, 'c')");
    EXPECT_TRUE(ids().empty());
}

TEST_F(ErrorReach, ConversionFailureStopsTheBatch)
{
    auto sink = run("insert into t values (1, 'a')\n"
                    "insert into t values ('x', 'b')\n"
                    "insert into t values (3, 'c')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 245);
    EXPECT_THAT(ids(), ElementsAre("1"));
}

TEST_F(ErrorReach, ConversionFailureRollsBackTheTransaction)
{
    auto sink = run("begin tran\ninsert into t values (1, 'a')\ninsert into t values ('x', 'b')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_THAT(
        sink.transactions,
        ElementsAre(tdslite::TransactionEvent::Began, tdslite::TransactionEvent::RolledBack));
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
    EXPECT_TRUE(ids().empty());
}

TEST_F(ErrorReach, MissingTableKeepsTheTransactionOpen)
{
    run("begin tran\ninsert into t values (1, 'a')\nselect * from nosuch");
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("1"));
    ok("commit");
    EXPECT_THAT(ids(), ElementsAre("1"));
}

TEST_F(ErrorReach, InvalidColumnStopsTheBatchBeforeAnythingRuns)
{
    ok("insert into t values (1, 'a')");
    auto sink = run("delete from t\ninsert into t(id, nosuch) values (2, 'b')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].line, 2);
    EXPECT_THAT(ids(), ElementsAre("1"));
}

TEST_F(ErrorReach, MissingTableStopsTheBatchWhereItIsMet)
{
    auto sink = run("insert into t values (1, 'a')\ninsert into nosuch values (1)\n"
                    "insert into t values (2, 'b')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 208);
    EXPECT_THAT(ids(), ElementsAre("1"));
}

TEST_F(ErrorReach, SyntaxErrorRunsNothing)
{
    auto sink = run("insert into t values (1, 'a')\ninsert into t values (2, 'b'");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_TRUE(ids().empty());
}

TEST_F(ErrorReach, XactAbortRollsBackTheTransactionAndStops)
{
    auto sink = run("set xact_abort on\nbegin tran\ninsert into t values (1, 'a')\n"
                    "insert into t values (2, 'toolong')\ninsert into t values (3, 'c')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_THAT(
        sink.transactions,
        ElementsAre(tdslite::TransactionEvent::Began, tdslite::TransactionEvent::RolledBack));
    EXPECT_TRUE(ids().empty());
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
}

TEST_F(ErrorReach, WithoutXactAbortTheTransactionStaysOpen)
{
    auto sink = run("begin tran\ninsert into t values (1, 'a')\n"
                    "insert into t values (2, 'toolong')\ninsert into t values (3, 'c')");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("1"));
    ok("commit");
    EXPECT_THAT(ids(), ElementsAre("1", "3"));
}
