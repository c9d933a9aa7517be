// FOREIGN KEY and CHECK constraints: checked at the statement's end with the server's 547 and its
// notice, MATCH SIMPLE NULLs, self-references that satisfy themselves, disabled and untrusted
// constraints, the refusals of CREATE, TRUNCATE, DROP and ALTER, and the catalogue views.

#include "EngineFixture.h"

using namespace tdslite::testing;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

// Staff has three foreign keys: DeptId to Dept.Id, DeptCode to the unique Dept.Code, and BossId to
// Staff.Id itself. It also has one CHECK on Amount. RefusalTest relies on exactly these counts,
// three foreign keys and one check.
class ConstraintsTest : public EngineTest
{
protected:
    ConstraintsTest()
    {
        // "use Shop" makes Shop the current database for the test's later batches, which is why
        // the error texts name database "Shop". Row 11 stores DeptCode 'B' against Dept's 'b' and
        // passes, because text keys compare under the case-insensitive collation.
        ok("create database Shop; use Shop; "
           "create table Dept (Id int not null primary key, Code varchar(10) not null, "
           "constraint UQ_Dept_Code unique (Code)); "
           "create table Staff (Id int not null primary key, "
           "DeptId int null constraint FK_Staff_Dept references Dept(Id), "
           "DeptCode varchar(10) null, "
           "BossId int null, "
           "Amount int null constraint CK_Staff_Amount check (Amount >= 0), "
           "constraint FK_Staff_Code foreign key (DeptCode) references Dept (Code), "
           "constraint FK_Staff_Boss foreign key (BossId) references Staff (Id)); "
           "insert into Dept values (1, 'a'), (2, 'b'); "
           "insert into Staff values (10, 1, 'a', null, 5), (11, 2, 'B', 10, 0)");
    }

    // Lists the Staff ids, so a test can show that a failed statement left the table unchanged.
    std::vector<std::string> staff() { return rows("select Id from Staff order by Id"); }
};

// One batch that breaks exactly one constraint, together with the full text of the 547 it must
// raise.
struct Conflict
{
    const char *name;
    const char *batch;
    const char *text;
};

// A breach on the referencing side (FOREIGN KEY) names the referenced table and column. A breach
// on the referenced side (REFERENCE) names the referencing table and column. A self-reference adds
// SAME TABLE. In InsertSelectWithoutItsParent, Dept ids 1 and 2 give DeptId 6 and 7, and no such
// Dept rows exist.
const Conflict kConflicts[] = {
    {"InsertWithoutItsParent", "insert into Staff values (12, 3, null, null, 1)",
     "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Staff_Dept\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Dept\", column 'Id'."},
    {"InsertSelectWithoutItsParent",
     "insert into Staff select Id + 20, Id + 5, null, null, 1 from Dept",
     "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Staff_Dept\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Dept\", column 'Id'."},
    {"UpdateOntoAMissingParent", "update Staff set DeptCode = 'zz' where Id = 10",
     "The UPDATE statement conflicted with the FOREIGN KEY constraint \"FK_Staff_Code\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Dept\", column 'Code'."},
    {"SelfReferenceToNobody", "insert into Staff values (12, 1, null, 99, 1)",
     "The INSERT statement conflicted with the FOREIGN KEY SAME TABLE constraint "
     "\"FK_Staff_Boss\". The conflict occurred in database \"Shop\", table \"dbo.Staff\", column "
     "'Id'."},
    {"DeleteAReferencedRow", "delete from Dept where Id = 2",
     "The DELETE statement conflicted with the REFERENCE constraint \"FK_Staff_Dept\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Staff\", column 'DeptId'."},
    {"ChangeAReferencedKey", "update Dept set Code = 'c' where Id = 1",
     "The UPDATE statement conflicted with the REFERENCE constraint \"FK_Staff_Code\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Staff\", column 'DeptCode'."},
    {"DeleteABoss", "delete from Staff where Id = 10",
     "The DELETE statement conflicted with the SAME TABLE REFERENCE constraint \"FK_Staff_Boss\". "
     "The conflict occurred in database \"Shop\", table \"dbo.Staff\", column 'BossId'."},
    {"CheckOnInsert", "insert into Staff values (12, 1, null, null, -1)",
     "The INSERT statement conflicted with the CHECK constraint \"CK_Staff_Amount\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Staff\", column 'Amount'."},
    {"CheckOnUpdate", "update Staff set Amount = Amount - 3",
     "The UPDATE statement conflicted with the CHECK constraint \"CK_Staff_Amount\". The "
     "conflict occurred in database \"Shop\", table \"dbo.Staff\", column 'Amount'."},
};

class ConflictTest : public ConstraintsTest, public ::testing::WithParamInterface<Conflict>
{
};

// CheckOnUpdate turns row 10's Amount into 2, which passes, and row 11's into -3, which fails. The
// Amount check below shows that row 10 keeps 5, so the whole statement is undone, not just the
// failing row.
TEST_P(ConflictTest, EndsTheStatementWith547AndChangesNothing)
{
    // run keeps notices as well as errors, so the 3621 notice that follows a 547 can be counted.
    RecordingSink sink = run(GetParam().batch);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 547);
    EXPECT_EQ(sink.errors[0].severity, 16);
    EXPECT_EQ(sink.errors[0].text, GetParam().text);
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(sink.notices[0].number, 3621);
    EXPECT_THAT(staff(), ElementsAre("10", "11"));
    EXPECT_THAT(rows("select Id, Code from Dept order by Id"), ElementsAre("1|a", "2|b"));
    EXPECT_THAT(rows("select Amount from Staff order by Id"), ElementsAre("5", "0"));
}

INSTANTIATE_TEST_SUITE_P(Constraints, ConflictTest, ::testing::ValuesIn(kConflicts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConstraintsTest, RowsThatSatisfyTheConstraintsAtTheStatementsEndPass)
{
    // A NULL key references nothing; text keys compare as the referenced column does; a boss and
    // the staff under him arrive together, and leave together.
    ok("insert into Staff values (12, null, null, null, null), (13, 2, 'A', null, 1)");
    // Row 21 names boss 20, which arrives later in the same statement. Row 22 names row 21. Both
    // pass because constraints are checked only once the statement ends.
    ok("insert into Staff values (21, 1, null, 20, 1), (20, 1, null, null, 1), "
       "(22, 1, null, 21, 1)");
    // The three rows reference one another, and deleting them in one statement leaves no dangling
    // reference at its end.
    ok("delete from Staff where Id in (20, 21, 22)");
    // A key nobody references may change or go; one taken over by the same statement may too.
    ok("insert into Dept values (3, 'c'); update Dept set Code = 'd' where Id = 3; "
       "delete from Dept where Id = 3");
    // Row 10 moves to another existing department. A NULL Amount makes the CHECK unknown, and an
    // unknown CHECK passes.
    ok("update Staff set DeptId = 2 where Id = 10; update Staff set Amount = null where Id = 11");
    EXPECT_THAT(staff(), ElementsAre("10", "11", "12", "13"));
}

TEST_F(ConstraintsTest, AConflictInsideATransactionEndsOnlyItsStatement)
{
    // The insert naming Dept 3 and the delete of Dept 1, which rows 10 and 13 reference, each fail
    // alone. The statements between them still run, and the commit keeps row 13 and Dept 3.
    RecordingSink sink = run("begin transaction; "
                             "insert into Staff values (12, 3, null, null, 1); "
                             "insert into Staff values (13, 1, null, null, 1); "
                             "delete from Dept where Id = 1; "
                             "insert into Dept values (3, 'c'); "
                             "commit transaction");
    ASSERT_EQ(sink.errors.size(), 2u);
    EXPECT_EQ(sink.errors[0].number, 547);
    EXPECT_EQ(sink.errors[1].number, 547);
    EXPECT_THAT(staff(), ElementsAre("10", "11", "13"));
    EXPECT_THAT(rows("select Id from Dept order by Id"), ElementsAre("1", "2", "3"));
}

TEST_F(ConstraintsTest, AMultiColumnKeyWithANullPasses)
{
    ok("create table Pair (A int not null, B int not null, constraint PK_Pair primary key (A, B)); "
       "insert into Pair values (1, 1); "
       "create table Ref (A int, B int, constraint FK_Ref_Pair foreign key (A, B) "
       "references Pair (A, B))");
    // Under MATCH SIMPLE a key with any NULL column is not checked, so (null, 7) passes even
    // though no Pair row has B = 7.
    ok("insert into Ref values (1, null), (null, 7), (1, 1)");
    RecordingSink sink = run("insert into Ref values (1, 2)");
    ASSERT_EQ(sink.errors.size(), 1u);
    // For a key of several columns the text names the table but no column.
    EXPECT_EQ(sink.errors[0].text,
              "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Ref_Pair\". "
              "The conflict occurred in database \"Shop\", table \"dbo.Pair\".");
}

TEST_F(ConstraintsTest, DisabledAndUntrustedConstraints)
{
    // WITH CHECK (the default) refuses a constraint the rows already break; ALTER TABLE's 547
    // comes without the notice.
    RecordingSink refused = run("alter table Dept add constraint CK_Dept_Id check (Id > 1)");
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].text,
              "The ALTER TABLE statement conflicted with the CHECK constraint \"CK_Dept_Id\". "
              "The conflict occurred in database \"Shop\", table \"dbo.Dept\".");
    EXPECT_TRUE(refused.notices.empty());
    EXPECT_TRUE(rows("select name from sys.check_constraints where name = 'CK_Dept_Id'").empty());

    // WITH NOCHECK skips the existing rows and marks the constraint untrusted, but new rows are
    // still checked against it.
    ok("alter table Dept with nocheck add constraint CK_Dept_Id check (Id > 1)");
    EXPECT_EQ(error("insert into Dept values (0, 'z')").number, 547);
    EXPECT_THAT(rows("select is_not_trusted from sys.check_constraints where name = 'CK_Dept_Id'"),
                ElementsAre("1"));

    // NOCHECK CONSTRAINT ALL also disables the CHECK: row 12 breaks all three foreign keys and the
    // Amount check, yet it is accepted.
    ok("alter table Staff nocheck constraint all");
    ok("insert into Staff values (12, 9, 'zz', 99, -5)");
    EXPECT_THAT(rows("select name, is_disabled, is_not_trusted from sys.foreign_keys "
                     "order by name"),
                ElementsAre("FK_Staff_Boss|1|1", "FK_Staff_Code|1|1", "FK_Staff_Dept|1|1"));

    // Enabled again without WITH CHECK: new rows are checked, the old ones stay untrusted.
    ok("alter table Staff check constraint FK_Staff_Dept, CK_Staff_Amount");
    // Only the two named constraints are enforced again. FK_Staff_Code and FK_Staff_Boss stay
    // disabled.
    EXPECT_EQ(error("insert into Staff values (13, 9, null, null, 1)").number, 547);
    EXPECT_EQ(error("insert into Staff values (13, 1, null, null, -1)").number, 547);
    // This update passes even though row 12 still holds DeptId 9, which FK_Staff_Dept now enforces
    // for new rows.
    ok("update Staff set DeptCode = 'a' where Id = 12");
    EXPECT_THAT(rows("select is_disabled, is_not_trusted from sys.foreign_keys "
                     "where name = 'FK_Staff_Dept'"),
                ElementsAre("0|1"));

    // WITH CHECK CHECK checks the rows already stored, and row 12's DeptId 9 still fails.
    RecordingSink stillBroken = run("alter table Staff with check check constraint FK_Staff_Dept");
    ASSERT_EQ(stillBroken.errors.size(), 1u);
    EXPECT_EQ(stillBroken.errors[0].number, 547);
    // Once row 12 is gone the check passes, and the key becomes trusted again (0|0).
    ok("delete from Staff where Id = 12; "
       "alter table Staff with check check constraint FK_Staff_Dept");
    EXPECT_THAT(rows("select is_disabled, is_not_trusted from sys.foreign_keys "
                     "where name = 'FK_Staff_Dept'"),
                ElementsAre("0|0"));

    // Dropping removes enforcement, so row 14, with a missing department and a negative Amount, is
    // accepted.
    ok("alter table Staff drop constraint FK_Staff_Dept, CK_Staff_Amount");
    ok("insert into Staff values (14, 77, null, null, -1)");
    EXPECT_THAT(rows("select name from sys.foreign_keys order by name"),
                ElementsAre("FK_Staff_Boss", "FK_Staff_Code"));
}

struct Refusal
{
    const char *name;
    const char *batch;
    // The numbers of every error the batch raises, in the order raised. A refused CREATE TABLE is
    // followed by 1750.
    std::vector<int> numbers;
    const char *firstText; // "" when only the numbers matter
};

// A constraint name is shared between kinds, so a CHECK cannot take a foreign key's name. The
// cross-database case raises 1763 alone, without 1750. DropTheIndexAKeyUses ends with "drop table
// X": the single 3723 shows that this still runs, so X is gone before the catalogue checks.
const Refusal kRefusals[] = {
    {"NoCandidateKey",
     "create table X (V int constraint FK_X references Staff (Amount))",
     {1776, 1750},
     "There are no primary or candidate keys in the referenced table 'dbo.Staff' that match the "
     "referencing column list in the foreign key 'FK_X'."},
    {"NoSuchTable",
     "create table X (V int constraint FK_X references Nowhere (Id))",
     {1767, 1750},
     "Foreign key 'FK_X' references invalid table 'Nowhere'."},
    {"NoSuchReferencedColumn",
     "create table X (V int constraint FK_X references Dept (Nope))",
     {1770, 1750},
     ""},
    {"NoSuchReferencingColumn",
     "create table X (V int, constraint FK_X foreign key (W) references Dept (Id))",
     {1769, 1750},
     ""},
    {"ImplicitReferenceWithoutPrimaryKey",
     "create table K (V int not null unique); create table X (V int references K)",
     {1773, 1750},
     ""},
    {"ColumnCountsDiffer",
     "create table X (A int, B int, constraint FK_X foreign key (A, B) references Dept (Id))",
     {8139, 1750},
     ""},
    {"DifferentType",
     "create table X (V varchar(10) constraint FK_X references Dept (Id))",
     {1778, 1750},
     "Column 'Dept.Id' is not the same data type as referencing column 'X.V' in foreign key "
     "'FK_X'."},
    {"AnotherDatabase",
     "create table X (V int references master.dbo.Dept (Id))",
     {1763},
     "Cross-database foreign key references are not supported. Foreign key 'master.dbo.Dept'."},
    {"CascadeIsNotImplemented",
     "create table X (V int references Dept (Id) on delete cascade)",
     {40517},
     "'ON DELETE CASCADE' is not supported by tdslite."},
    {"NameTaken", "alter table Dept add constraint FK_Staff_Dept check (Id > 0)", {2714}, ""},
    {"SubqueryInCheck",
     "alter table Dept add constraint CK_X check (Id in (select Id from Staff))",
     {1046},
     ""},
    {"ColumnCheckOnAnotherColumn", "create table X (A int check (B > 0), B int)", {8141, 1750}, ""},
    {"TruncateAReferencedTable",
     "truncate table Dept",
     {4712},
     "Cannot truncate table 'Dept' because it is being referenced by a FOREIGN KEY constraint."},
    {"DropAReferencedTable",
     "drop table Dept",
     {3726},
     "Could not drop object 'Dept' because it is referenced by a FOREIGN KEY constraint."},
    {"AlterAKeyColumn",
     "alter table Staff alter column DeptId bigint",
     {5074, 4922},
     "The object 'FK_Staff_Dept' is dependent on column 'DeptId'."},
    {"DropAKeyColumn",
     "alter table Staff drop column BossId",
     {5074, 4922},
     "The object 'FK_Staff_Boss' is dependent on column 'BossId'."},
    {"DropNoConstraint", "alter table Dept drop constraint Nope", {3728, 3727}, ""},
    {"DropTheIndexAKeyUses",
     "create unique index IX_Staff_Pair on Staff (Id, DeptId); "
     "create table X (A int, B int, constraint FK_X foreign key (A, B) "
     "references Staff (Id, DeptId)); drop index IX_Staff_Pair on Staff; drop table X",
     {3723},
     "An explicit DROP INDEX is not allowed on index 'Staff.IX_Staff_Pair'. It is being used for "
     "FOREIGN KEY constraint enforcement."},
    {"EnableNoConstraint", "alter table Dept check constraint Nope", {4917, 4916}, ""},
};

class RefusalTest : public ConstraintsTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(RefusalTest, IsRefusedWithTheServersErrorsAndLeavesTheCatalogue)
{
    RecordingSink sink = run(GetParam().batch);
    std::vector<int> numbers;
    // Collects every error number so the whole sequence is compared, not just the first.
    for (const RecordedError &e : sink.errors)
        numbers.push_back(e.number);
    EXPECT_EQ(numbers, GetParam().numbers);
    // The text is compared only when the case gives one and at least one error was raised.
    if (*GetParam().firstText && !sink.errors.empty()) {
        EXPECT_EQ(sink.errors[0].text, GetParam().firstText);
    }
    // The fixture's state survives: no table X, its three foreign keys, its one check, and both
    // Dept rows, so refused TRUNCATE and DROP emptied nothing.
    EXPECT_THAT(rows("select count(*) from sys.tables where name = 'X'"), ElementsAre("0"));
    EXPECT_THAT(rows("select count(*) from sys.foreign_keys"), ElementsAre("3"));
    EXPECT_THAT(rows("select count(*) from sys.check_constraints"), ElementsAre("1"));
    EXPECT_THAT(rows("select count(*) from Dept"), ElementsAre("2"));
}

INSTANTIATE_TEST_SUITE_P(Constraints, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConstraintsTest, ATableMayBeEmptiedOrDroppedWithTheKeysOnItself)
{
    // Staff's only incoming key is its own FK_Staff_Boss, so it may be truncated, while Dept gets
    // 4712.
    ok("truncate table Staff");
    ok("create table Tree (Id int not null primary key, Parent int references Tree (Id)); "
       "insert into Tree values (1, null), (2, 1); truncate table Tree; drop table Tree");
    // The referencing table first, then the one it referenced, in one statement.
    ok("drop table Staff, Dept");
    // Dropping both tables removes all three of the fixture's foreign keys.
    EXPECT_THAT(rows("select count(*) from sys.foreign_keys"), ElementsAre("0"));
}

TEST_F(ConstraintsTest, CatalogueViewsDescribeTheConstraints)
{
    // Each key is joined back to its parent and referenced tables. All three report action 0,
    // NO_ACTION, for both delete and update.
    EXPECT_THAT(rows("select fk.name, p.name, r.name, fk.is_disabled, fk.is_not_trusted, "
                     "fk.delete_referential_action, fk.delete_referential_action_desc, "
                     "fk.update_referential_action from sys.foreign_keys fk "
                     "join sys.tables p on p.object_id = fk.parent_object_id "
                     "join sys.tables r on r.object_id = fk.referenced_object_id order by fk.name"),
                ElementsAre("FK_Staff_Boss|Staff|Staff|0|0|0|NO_ACTION|0",
                            "FK_Staff_Code|Staff|Dept|0|0|0|NO_ACTION|0",
                            "FK_Staff_Dept|Staff|Dept|0|0|0|NO_ACTION|0"));
    // Each key has one column, so constraint_column_id is 1 throughout.
    EXPECT_THAT(rows("select fk.name, fkc.constraint_column_id, pc.name, rc.name "
                     "from sys.foreign_keys fk "
                     "join sys.foreign_key_columns fkc on fkc.constraint_object_id = fk.object_id "
                     "join sys.columns pc on pc.object_id = fkc.parent_object_id "
                     "and pc.column_id = fkc.parent_column_id "
                     "join sys.columns rc on rc.object_id = fkc.referenced_object_id "
                     "and rc.column_id = fkc.referenced_column_id order by fk.name"),
                ElementsAre("FK_Staff_Boss|1|BossId|Id", "FK_Staff_Code|1|DeptCode|Code",
                            "FK_Staff_Dept|1|DeptId|Id"));

    ok("alter table Dept add check (Code in ('a', 'b', N'c') and len(Code) between 1 and 3); "
       "alter table Dept add constraint CK_Dept_Id "
       "check (Id > -1 and (Id < 100 or Code like 'x%') and Id is not null)");
    // The IN list is stored as ORs in reverse order, BETWEEN as >= and <=, numbers in parentheses
    // and columns in brackets. parent_column_id is 0 for table-level checks and 5 for the column
    // check on Amount, the fifth column of Staff.
    EXPECT_THAT(rows("select c.definition, c.parent_column_id, c.is_disabled, c.is_not_trusted "
                     "from sys.check_constraints c order by c.definition"),
                ElementsAre("(([Code]=N'c' OR [Code]='b' OR [Code]='a') AND len([Code])>=(1) AND "
                            "len([Code])<=(3))|0|0|0",
                            "([Amount]>=(0))|5|0|0",
                            "([Id]>(-1) AND ([Id]<(100) OR [Code] like 'x%') AND [Id] IS NOT "
                            "NULL)|0|0|0"));
    // The stored definition is a condition the server runs again.
    for (const std::string &definition : rows("select definition from sys.check_constraints "
                                              "where parent_object_id = object_id('Dept')"))
        EXPECT_THAT(rows("select count(*) from Dept where not " + definition), ElementsAre("0"))
            << definition;

    // Constraints written without a name get system names.
    ok("create table Unnamed (Id int not null primary key, "
       "Dept int references Dept, Amount int check (Amount > 0), check (Id > 0))");
    // The name is FK__, the table, the column, then eight hex digits that vary, so only their
    // shape is matched.
    EXPECT_THAT(rows("select name from sys.foreign_keys "
                     "where parent_object_id = object_id('Unnamed')"),
                ElementsAre(MatchesRegex("FK__Unnamed__Dept__[0-9A-F]{8}")));
    // The table-level check, with parent_column_id 0, sorts first. The column check's name carries
    // only the first five letters of Amount.
    EXPECT_THAT(rows("select name, is_system_named from sys.check_constraints "
                     "where parent_object_id = object_id('Unnamed') order by parent_column_id"),
                ElementsAre(MatchesRegex("CK__Unnamed__[0-9A-F]{8}\\|1"),
                            MatchesRegex("CK__Unnamed__Amoun__[0-9A-F]{8}\\|1")));
}

struct StoredForm
{
    const char *condition; // as written in CHECK (…)
    const char *definition; // as sys.check_constraints.definition shows it
};

// A conversion in a CHECK is kept as the server keeps it: CONVERT with the type's name bracketed,
// CAST as CONVERT with the style 0 it implies, an explicit style as the number it is; and the
// stored form is a condition the server runs again, with the same rows failing it.
TEST_F(ConstraintsTest, ConversionsAreStoredAsTheServerStoresThem)
{
    // CAST gains a bare style 0. An explicit style is written in parentheses as (0). CONVERT
    // without a style stays without one. TRY_CONVERT is kept as it is.
    const StoredForm forms[] = {
        {"cast(Amount as int) >= 0", "(CONVERT([int],[Amount],0)>=(0))"},
        {"CAST(DeptCode AS varchar(10)) <> 'x'", "(CONVERT([varchar](10),[DeptCode],0)<>'x')"},
        {"convert(decimal(10, 2), Amount) < 100", "(CONVERT([decimal](10,2),[Amount])<(100))"},
        {"convert(nvarchar(max), DeptCode, 0) <> N''",
         "(CONVERT([nvarchar](max),[DeptCode],(0))<>N'')"},
        {"try_convert(int, DeptCode) is null or Amount > 0",
         "(TRY_CONVERT([int],[DeptCode]) IS NULL OR [Amount]>(0))"},
    };
    // Every condition holds for the fixture's rows, so adding it under the default WITH CHECK
    // succeeds. It is dropped again so that CK_Form is free for the next form.
    for (const StoredForm &form : forms) {
        ok("alter table Staff add constraint CK_Form check (" + std::string(form.condition) + ")");
        EXPECT_THAT(rows("select definition from sys.check_constraints where name = 'CK_Form'"),
                    ElementsAre(form.definition))
            << form.condition;
        // The stored definition and the original condition must reject the same number of Staff
        // rows.
        EXPECT_EQ(
            rows("select count(*) from Staff where not " + std::string(form.definition)),
            rows("select count(*) from Staff where not (" + std::string(form.condition) + ")"))
            << form.definition;
        ok("alter table Staff drop constraint CK_Form");
    }
}

} // namespace
