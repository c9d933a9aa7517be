// AFTER triggers: fired once per statement with its rows as `inserted` and `deleted`, inside the
// statement's transaction; the counts the client receives; errors and ROLLBACK in a body; enabling,
// disabling and dropping; sys.triggers and OBJECT_ID; what is refused.

#include "EngineFixture.h"

using namespace tdslite::testing;
using tdslite::TransactionEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test starts with t, keyed by id, and an audit table that the trigger bodies write into;
// the helpers return rows as "a|b|c" strings, with NULL spelled out.
class Triggers : public EngineTest
{
protected:
    void SetUp() override
    {
        ok("create table t(id int primary key, v varchar(10))");
        ok("create table audit(what varchar(10), id int, v varchar(10))");
    }
    // Sorted by what and then id, so the order the assertions expect does not depend on the order
    // in which a body wrote its rows.
    std::vector<std::string> audit()
    {
        return rows("select what, id, v from audit order by what, id");
    }
};

TEST_F(Triggers, FireOncePerStatementWithAllItsRowsAndForNoRowsAtAll)
{
    ok("create trigger t_ins on t after insert as\n"
       "insert into audit select 'statement', count(*), max(v) from inserted\n"
       "insert into audit select 'row', id, v from inserted");
    // One statement with three rows fires the trigger once: the body writes one 'row' line per
    // inserted row, and a single 'statement' line with count 3 and max 'c'.
    ok("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
    EXPECT_THAT(audit(), ElementsAre("row|1|a", "row|2|b", "row|3|c", "statement|3|c"));

    ok("delete from audit");
    // No row of t has an id above 99, so nothing is inserted; the trigger still fires once,
    // count(*) over the empty inserted gives 0 and max(v) gives NULL.
    ok("insert into t select id + 10, v from t where id > 99");
    EXPECT_THAT(audit(), ElementsAre("statement|0|NULL"));
}

TEST_F(Triggers, UpdateAndDeleteSeeTheRowsBeforeAndAfter)
{
    ok("insert into t values (1, 'a'), (2, 'b')");
    // FOR UPDATE, DELETE declares one trigger for both events: on an update, deleted holds the old
    // row and inserted the new one; on a delete, inserted is empty, so only 'old' lines appear.
    ok("create trigger t_change on t for update, delete as\n"
       "insert into audit select 'old', id, v from deleted\n"
       "insert into audit select 'new', id, v from inserted");
    ok("update t set v = 'z' where id = 2");
    // 'new' sorts before 'old', so the new row comes first even though the body writes the old one
    // first.
    EXPECT_THAT(audit(), ElementsAre("new|2|z", "old|2|b"));

    ok("delete from audit");
    ok("delete from t where id = 1");
    EXPECT_THAT(audit(), ElementsAre("old|1|a"));

    ok("delete from audit");
    ok("truncate table t");
    EXPECT_THAT(audit(), IsEmpty()) << "TRUNCATE TABLE fires no DELETE trigger";
    // Checks that the table really was emptied, so the empty audit is not the result of a failed
    // statement.
    EXPECT_THAT(rows("select count(*) from t"), ElementsAre("0"));
}

TEST_F(Triggers, TheClientGetsTheBodysCountsFirstAndTheStatementsOwnCountInItsDone)
{
    ok("create trigger t_ins on t after insert as\n"
       "insert into audit select 'row', id, v from inserted\n"
       "update audit set v = 'seen'");
    RecordingSink talkative = ok("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
    // The body's INSERT adds 3 rows to audit, and its UPDATE then touches those same 3 rows; each
    // reports its own count before the firing INSERT reports its count of 3.
    EXPECT_THAT(talkative.ends, ElementsAre("in trigger 3", "in trigger 3", "done 3"));

    // Dropped and created again, since ALTER TRIGGER is among the refused batches below.
    ok("drop trigger t_ins");
    ok("create trigger t_ins on t after insert as\n"
       "set nocount on\n"
       "insert into audit select 'row', id, v from inserted");
    // The INSERT of one row fires the quiet body, then reports 1; the UPDATE touches ids 1 to 4
    // and fires nothing, because the trigger is for INSERT only, so it reports 4.
    RecordingSink quiet = ok("insert into t values (4, 'd')\nupdate t set v = v");
    // The body's INSERT ends without a count (on the wire: no DONEINPROC at all), and the
    // setting ends with the trigger.
    EXPECT_THAT(quiet.ends, ElementsAre("in trigger -", "done 1", "done 4"));
}

TEST_F(Triggers, ATriggerSeesTheStatementsRowCountAndCanReturnRows)
{
    ok("create trigger t_ins on t after insert as\n"
       "insert into audit values ('rowcount', @@rowcount, null)\n"
       "select count(*) from inserted");
    // The INSERT itself returns no result set, so the one set recorded is the body's SELECT,
    // counting the 2 inserted rows; @@rowcount at the start of the body is the firing statement's
    // count, also 2.
    RecordingSink sink = ok("insert into t values (1, 'a'), (2, 'b')");
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_EQ(sink.results[0].rows[0][0], "2");
    EXPECT_THAT(audit(), ElementsAre("rowcount|2|NULL"));
}

TEST_F(Triggers, AnErrorInTheBodyUndoesTheStatementEndsTheBatchAndTheTransaction)
{
    ok("create table keys(id int primary key)");
    ok("insert into keys values (2)");
    // keys already holds 2, so copying ids 1 and 2 from inserted collides with it.
    ok("create trigger t_ins on t after insert as insert into keys select id from inserted");

    // run is used instead of ok because an error is expected; the failure rolls back the whole
    // user transaction, including the 'before' row, and the 'after' line never runs.
    RecordingSink sink = run("begin tran\ninsert into audit values ('before', 0, null)\n"
                             "insert into t values (1, 'a'), (2, 'b')\n"
                             "insert into audit values ('after', 0, null)");
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 2627);
    EXPECT_THAT(sink.transactions,
                ElementsAre(TransactionEvent::Began, TransactionEvent::RolledBack));
    EXPECT_THAT(rows("select count(*) from t"), ElementsAre("0"));
    // keys keeps only its own 2: nothing the failing body statement wrote survives.
    EXPECT_THAT(rows("select id from keys"), ElementsAre("2"));
    EXPECT_THAT(audit(), IsEmpty());
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
}

TEST_F(Triggers, RollbackInTheBodyUndoesTheTransactionAndAbortsTheBatch)
{
    // The body rolls back whenever an inserted row has v 'bad', and then still writes a 'kept'
    // row.
    ok("create trigger t_ins on t after insert as\n"
       "if exists (select 1 from inserted where v = 'bad') begin\n"
       "  rollback\n"
       "  insert into audit values ('kept', 0, null)\n"
       "end");
    ok("insert into t values (1, 'good')");

    // No user transaction is open, so only the statement's own transaction is undone; the batch
    // stops before select 1, and no transaction event is reported.
    RecordingSink alone = run("insert into t values (2, 'bad')\nselect 1");
    ASSERT_EQ(alone.errors.size(), 1u);
    EXPECT_EQ(alone.errors[0].number, 3609);
    EXPECT_EQ(alone.errors[0].text,
              "The transaction ended in the trigger. The batch has been aborted.");
    EXPECT_THAT(alone.results, IsEmpty()) << "the batch goes no further";
    EXPECT_THAT(alone.transactions, IsEmpty()) << "no user transaction was open";

    // Here the earlier UPDATE lies inside the same user transaction, so the ROLLBACK undoes it
    // too, leaving t as "1|good".
    RecordingSink inTransaction = run("begin tran\nupdate t set v = 'changed'\n"
                                      "insert into t values (3, 'bad')");
    ASSERT_EQ(inTransaction.errors.size(), 1u);
    EXPECT_EQ(inTransaction.errors[0].number, 3609);
    EXPECT_THAT(inTransaction.transactions,
                ElementsAre(TransactionEvent::Began, TransactionEvent::RolledBack));

    EXPECT_THAT(rows("select id, v from t"), ElementsAre("1|good"));
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
    // What the body did after its ROLLBACK stays, as on the server.
    EXPECT_THAT(audit(), ElementsAre("kept|0|NULL", "kept|0|NULL"));
}

TEST_F(Triggers, ThePseudoTablesAreGoneAfterARollbackInTheBody)
{
    ok("create trigger t_ins on t after insert as\n"
       "rollback\n"
       "insert into audit select 'late', id, v from inserted");
    // After the ROLLBACK the body still reads inserted, which fails with 40517, the same number
    // several refused cases below get; the row in t is undone, and the audit write never happens.
    RecordedError e = error("insert into t values (1, 'a')");
    EXPECT_EQ(e.number, 40517);
    EXPECT_THAT(rows("select count(*) from t"), ElementsAre("0"));
    EXPECT_THAT(audit(), IsEmpty());
}

TEST_F(Triggers, DisabledTriggersDoNotFire)
{
    // Trace: t_one is disabled, so the first insert logs only 'two'; with all disabled the second
    // logs nothing; after enable all, t_two is disabled, so the third logs only 'one'.
    ok("create trigger t_one on t after insert as insert into audit values ('one', 0, null)");
    ok("create trigger t_two on t after insert as insert into audit values ('two', 0, null)");
    ok("disable trigger t_one on t");
    ok("insert into t values (1, 'a')");
    EXPECT_THAT(audit(), ElementsAre("two|0|NULL"));
    EXPECT_THAT(rows("select name, is_disabled from sys.triggers order by name"),
                ElementsAre("t_one|1", "t_two|0"));

    // ALTER TABLE ... DISABLE TRIGGER ALL and ENABLE TRIGGER ALL ON are two spellings of the same
    // switch, and both must reach every trigger of t.
    ok("alter table t disable trigger all");
    ok("insert into t values (2, 'b')");
    EXPECT_THAT(audit(), ElementsAre("two|0|NULL"));

    ok("enable trigger all on t");
    ok("alter table t disable trigger t_two");
    ok("insert into t values (3, 'c')");
    EXPECT_THAT(audit(), ElementsAre("one|0|NULL", "two|0|NULL"));
}

TEST_F(Triggers, SysTriggersAndObjectIdDescribeThem)
{
    ok("create trigger dbo.t_ins on dbo.t for insert as set nocount on");
    // The lookup filters on the name N'T' while the table was created as t, so table names must
    // compare without regard to case; parent_class 1 and type TR describe a trigger on a table.
    EXPECT_THAT(rows("select tr.name, tr.parent_class, tr.type, tr.is_disabled, "
                     "tr.is_instead_of_trigger from sys.triggers tr "
                     "join sys.tables t on t.object_id = tr.parent_id "
                     "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (N'T')"),
                ElementsAre("t_ins|1|TR|0|0"));
    // The trigger is found through OBJECT_ID with its type and through its table's OBJECT_ID, and
    // it has a create_date no later than the current time.
    EXPECT_THAT(
        rows("select count(*) from sys.triggers where object_id = OBJECT_ID(N't_ins', N'TR') "
             "and parent_id = OBJECT_ID(N't') and create_date <= getdate()"),
        ElementsAre("1"));
    // A type filter that does not match the object's kind gives NULL, and the schema-qualified
    // name resolves to the same id as the typed lookup.
    EXPECT_THAT(rows("select OBJECT_ID(N't', N'TR'), OBJECT_ID(N't_ins', N'U'), "
                     "case when OBJECT_ID(N'dbo.t_ins') = OBJECT_ID(N't_ins', N'TR') then 1 end"),
                ElementsAre("NULL|NULL|1"));
}

TEST_F(Triggers, DroppingTheTriggerOrItsTableRemovesIt)
{
    ok("create table other(id int)");
    ok("create trigger t_ins on t after insert as insert into audit values ('t', 0, null)");
    ok("create trigger other_ins on other after insert as insert into audit values ('o', 0, null)");
    // After the drop, the insert into t logs nothing.
    ok("drop trigger t_ins");
    ok("insert into t values (1, 'a')");
    EXPECT_THAT(audit(), IsEmpty());

    // Dropping other takes other_ins with it; with t_ins already gone, sys.triggers is empty, and
    // a new table named other does not inherit the old trigger.
    ok("drop table other");
    EXPECT_THAT(rows("select count(*) from sys.triggers"), ElementsAre("0"));
    ok("create table other(id int)");
    ok("insert into other values (1)");
    EXPECT_THAT(audit(), IsEmpty());

    // A second plain drop fails with 3701, while the IF EXISTS form succeeds quietly.
    EXPECT_EQ(error("drop trigger t_ins").number, 3701);
    ok("drop trigger if exists t_ins");
}

TEST_F(Triggers, NestedTriggersFireButATriggerDoesNotFireItselfDirectly)
{
    ok("create table second(id int)");
    ok("create trigger t_ins on t after insert as\n"
       "insert into second select id from inserted\n"
       "update t set v = 'touched' where id in (select id from inserted)");
    ok("create trigger t_upd on t after update as insert into audit select 'upd', id, v from "
       "inserted");
    ok("create trigger second_ins on second after insert as "
       "insert into audit select 'second', id, null from inserted");
    // The insert fires t_ins, whose insert into second fires second_ins, and whose update of t
    // fires t_upd; both nested triggers log the row.
    ok("insert into t values (1, 'a')");
    EXPECT_THAT(audit(), ElementsAre("second|1|NULL", "upd|1|touched"));

    // t_again updates t on every update of t; the statement must still end and leave v as 'again',
    // so t_again's own update does not set t_again off again.
    ok("create trigger t_again on t after update as update t set v = 'again'");
    ok("update t set v = 'x'");
    EXPECT_THAT(rows("select v from t"), ElementsAre("again"));
}

TEST_F(Triggers, TriggersFiringEachOtherStopAtThirtyTwoLevels)
{
    ok("create table ping(n int)");
    ok("create table pong(n int)");
    // ping and pong each insert n + 1 into the other, so the chain never ends by itself; it fails
    // with 217 at the nesting limit, and the whole chain is undone, leaving both tables empty.
    ok("create trigger ping_ins on ping after insert as insert into pong select n + 1 from "
       "inserted");
    ok("create trigger pong_ins on pong after insert as insert into ping select n + 1 from "
       "inserted");
    RecordedError e = error("insert into ping values (0)");
    EXPECT_EQ(e.number, 217);
    EXPECT_THAT(rows("select count(*) from ping"), ElementsAre("0"));
    EXPECT_THAT(rows("select count(*) from pong"), ElementsAre("0"));
}

TEST_F(Triggers, TheBodyNamesTheTablesOfItsOwnDatabase)
{
    ok("create trigger t_ins on t after insert as insert into audit select 'row', id, v from "
       "inserted");
    ok("create database other");
    auto elsewhere = open("other");
    ok(*elsewhere, "create table audit(what varchar(10), id int, v varchar(10))");
    // The body's unqualified audit resolves in master, where t lives, not in the database of the
    // session that fired it, even though other has its own audit table.
    ok(*elsewhere, "insert into master.dbo.t values (7, 'g')");
    EXPECT_THAT(audit(), ElementsAre("row|7|g"));
    EXPECT_THAT(rows(*elsewhere, "select count(*) from audit"), ElementsAre("0"));
}

TEST_F(Triggers, TheDefinitionOutlivesTheServer)
{
    ok("create trigger t_ins on t after insert as insert into audit select 'row', id, v from "
       "inserted");
    // session_ is reset before engine_ is replaced; the new engine then reads the same directory_,
    // and the trigger it reloads fires on the next insert.
    session_.reset();
    engine_ = std::make_unique<tdslite::engine::Engine>(directory_);
    ok("insert into t values (5, 'e')");
    EXPECT_THAT(audit(), ElementsAre("row|5|e"));
}

// One refused batch: a name used for the test instance, the batch to run, and the error number it
// must raise.
struct RefusedTrigger
{
    const char *name;
    const char *batch;
    int number;
};

// Lets gtest print a failing case by its name rather than as raw struct bytes.
void PrintTo(const RefusedTrigger &c, std::ostream *out)
{
    *out << c.name;
}

// Derives from Triggers so that each case gets t and audit from its SetUp.
class RefusedTriggers : public Triggers, public ::testing::WithParamInterface<RefusedTrigger>
{
};

TEST_P(RefusedTriggers, FailWithTheServersNumber)
{
    // Gives NameOfATrigger a trigger name to collide with, and DisableOnUnknownTable a real
    // trigger to name on a table that does not exist.
    ok("create trigger existing on t after insert as set nocount on");
    const RefusedTrigger &c = GetParam();
    EXPECT_EQ(error(c.batch).number, c.number);
}

// NameOfATable reuses the name audit and gets the same 2714 as a clash with a trigger's name, so
// triggers and tables share one namespace for names.
const RefusedTrigger kRefused[] = {
    {"NotFirstInTheBatch", "select 1\ncreate trigger x on t after insert as set nocount on", 111},
    {"InsideABlock", "begin create trigger x on t after insert as set nocount on end", 111},
    {"InsteadOf", "create trigger x on t instead of insert as set nocount on", 40517},
    {"DdlTrigger", "create trigger x on database for create_table as set nocount on", 40517},
    {"WithOptions", "create trigger x on t with execute as owner after insert as set nocount on",
     40517},
    {"StatementsItCannotRun", "create trigger x on t after insert as create table y(a int)", 40517},
    {"MissingTable", "create trigger x on nosuch after insert as set nocount on", 8197},
    {"NameOfATrigger", "create trigger existing on t after delete as set nocount on", 2714},
    {"NameOfATable", "create trigger audit on t after insert as set nocount on", 2714},
    {"EnableUnknown", "enable trigger nosuch on t", 1088},
    {"DisableOnUnknownTable", "disable trigger existing on nosuch", 1088},
    {"AlterTrigger", "alter trigger existing on t after insert as set nocount on", 40517},
};

// Each instance is named by its case's name, so the names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Triggers, RefusedTriggers, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Triggers, ThePseudoTablesCannotBeChanged)
{
    // Writing to inserted from the body fails with 286, and the firing insert is undone with it.
    ok("create trigger t_ins on t after insert as update inserted set v = 'no'");
    RecordedError e = error("insert into t values (1, 'a')");
    EXPECT_EQ(e.number, 286);
    EXPECT_THAT(rows("select count(*) from t"), ElementsAre("0"));
}

// A body's writes are checked against the constraints of the tables they reach, and the firing
// statement's own constraints are checked before its triggers run, as the server orders them.
TEST_F(Triggers, ConstraintsHoldForTheFiringStatementAndForTheBodysWrites)
{
    ok("create table parent(id int primary key)");
    ok("create table child(id int primary key, parent int references parent(id), "
       "n int check (n >= 0))");
    ok("insert into parent values (1)");
    ok("create trigger parent_del on parent after delete as\n"
       "insert into audit select 'gone', id, null from deleted");
    ok("create trigger t_ins on t after insert as\n"
       "insert into child select id, id, 0 from inserted");

    // Row 1 gets child 1, whose parent 1 exists; for row 2 the body's child names parent 2, which
    // does not exist, so the whole insert into t fails.
    ok("insert into t values (1, 'a')");
    EXPECT_THAT(rows("select id, parent from child"), ElementsAre("1|1"));

    RecordedError body = error("insert into t values (2, 'b')");
    EXPECT_EQ(body.number, 547) << "the body's row names a parent that does not exist";
    EXPECT_THAT(rows("select id from t order by id"), ElementsAre("1"));

    // Child 1 still refers to parent 1, so the delete is refused before parent_del could run.
    RecordedError firing = error("delete from parent where id = 1");
    EXPECT_EQ(firing.number, 547) << "child 1 still refers to parent 1";
    EXPECT_THAT(audit(), IsEmpty()) << "a statement its constraints refuse fires no trigger";

    ok("delete from child");
    // Once the child is gone, the delete passes its constraint check, and the trigger logs 'gone'.
    ok("delete from parent where id = 1");
    EXPECT_THAT(audit(), ElementsAre("gone|1|NULL"));
}

// A COMMIT in the body commits the user's transaction, the rows written before the statement
// included, and ends the batch with 3609 when no transaction is left; one followed by BEGIN
// TRANSACTION leaves a new transaction open and raises nothing: only its number tells.
TEST_F(Triggers, CommitInTheBodyCommitsWhatCameBefore)
{
    // An inserted 'again' commits and opens a new transaction, while an inserted 'commit' only
    // commits.
    ok("create trigger t_ins on t after insert as\n"
       "if exists (select 1 from inserted where v = 'again') begin commit begin tran end\n"
       "else if exists (select 1 from inserted where v = 'commit') commit");
    // current_transaction_id() fails with 195 unless the engine reports this version.
    restartAs("13.0.1601.5");

    // The body's COMMIT leaves @@trancount at 0, so the batch ends with 3609; 'before' and row 2
    // are committed, and the 'after' line never runs.
    RecordingSink ended = run("begin tran\ninsert into audit values ('before', 1, null)\n"
                              "insert into t values (2, 'commit')\n"
                              "insert into audit values ('after', 2, null)");
    ASSERT_EQ(ended.errors.size(), 1u);
    EXPECT_EQ(ended.errors[0].number, 3609) << ended.errors[0].text;
    EXPECT_THAT(rows("select @@trancount"), ElementsAre("0"));
    EXPECT_THAT(rows("select id, v from t"), ElementsAre("2|commit"));
    EXPECT_THAT(audit(), ElementsAre("before|1|NULL")) << "the batch went no further";

    // The body commits the transaction of 'renewed' and row 3, then begins a new one: the id
    // changes, @@trancount is 1 and nothing is raised, so ok succeeds.
    RecordingSink renewed = ok("begin tran\nselect current_transaction_id()\n"
                               "insert into audit values ('renewed', 3, null)\n"
                               "insert into t values (3, 'again')\n"
                               "select current_transaction_id(), @@trancount");
    ASSERT_EQ(renewed.results.size(), 2u);
    EXPECT_NE(renewed.results[0].rows[0][0], renewed.results[1].rows[0][0]);
    EXPECT_EQ(renewed.results[1].rows[0][1], "1");
    // This ROLLBACK reaches only the new transaction, in which nothing was written.
    ok("rollback");
    EXPECT_THAT(rows("select id from t order by id"), ElementsAre("2", "3"))
        << "committed by the trigger: the later rollback cannot take it back";
    EXPECT_THAT(audit(), ElementsAre("before|1|NULL", "renewed|3|NULL"));
}
