// What the check makes of a key whose referenced table a copy empties, by the key's ON DELETE
// action: the test server has no referential actions, so a link answers the catalogue as a
// server with them would.

#include "migration/check/ConstraintCheck.h"
#include "CheckLink.h"
#include "migration/check/SqlFragment.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

struct ActionCase
{
    const char *name;
    const char *action; // sys.foreign_keys.delete_referential_action
    Severity severity;
    const char *says;
};

void PrintTo(const ActionCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeleteAction : public testing::TestWithParam<ActionCase>
{
};

TEST_P(DeleteAction, DecidesWhetherAReferencedTablesDeleteFailsOrChangesTheRows)
{
    const CopySpec spec {CopyShape::Plain,
                         QStringLiteral("Dept"),
                         QStringLiteral("Dept"),
                         {{QStringLiteral("Id"), {}}},
                         {}};
    RunPlan plan;
    plan.sourceDatabase = QStringLiteral("CS");
    plan.targetDatabase = QStringLiteral("BS");
    PlannedBatch copy;
    copy.targetTable = spec.targetTable;
    copy.spec = &spec;
    plan.batches << copy;
    Catalogues catalogues;
    for (std::optional<DatabaseSide> *side : {&catalogues.source, &catalogues.target}) {
        SchemaSnapshot schema;
        schema.add(
            {QStringLiteral("Dept"), {{QStringLiteral("Id"), QStringLiteral("int"), 4}}, {}});
        *side = DatabaseSide {QStringLiteral("BS"), schema};
    }

    testing_support::AnsweringLink link;
    QString deleteQuery;
    link.answer = [&](const QString &query) -> QList<QStringList> {
        if (query.contains(QStringLiteral("sys.foreign_keys")))
            return {{QStringLiteral("FK_Note_Dept"), QStringLiteral("Note"), QStringLiteral("Dept"),
                     QStringLiteral("7"), QStringLiteral("DeptId"), QStringLiteral("Id"),
                     QString::fromUtf8(GetParam().action)}};
        if (query.contains(QStringLiteral("dbo.[Note] as w"))) {
            deleteQuery = query;
            return {{QStringLiteral("3")}};
        }
        return {};
    };
    const QList<Finding> findings = constraintFindings(link, plan, catalogues, TableKeys {});
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.front().severity, GetParam().severity);
    EXPECT_EQ(findings.front().table, QStringLiteral("Dept"));
    EXPECT_TRUE(findings.front().text.contains(QStringLiteral("表 Note 中有 3 行引用它")))
        << findings.front().text.toStdString();
    EXPECT_TRUE(findings.front().text.contains(QString::fromUtf8(GetParam().says)))
        << findings.front().text.toStdString();
    // The rows counted are those whose whole key matches a row the DELETE removes.
    EXPECT_TRUE(deleteQuery.contains(QStringLiteral("w.[DeptId] is not null")))
        << deleteQuery.toStdString();
    EXPECT_TRUE(deleteQuery.contains(QStringLiteral("exists (select 1 from dbo.[Dept] as r where "
                                                    "r.[Id] = w.[DeptId])")))
        << deleteQuery.toStdString();
}

const ActionCase actions[] = {
    {"NoAction", "0", Severity::Error, "删除会失败"},
    {"Cascade", "1", Severity::Warning, "级联删除"},
    {"SetNull", "2", Severity::Warning, "置为 NULL"},
    {"SetDefault", "3", Severity::Warning, "置为默认值"},
};

INSTANTIATE_TEST_SUITE_P(ConstraintCheck, DeleteAction, testing::ValuesIn(actions),
                         [](const auto &info) { return std::string(info.param.name); });

// A key whose referenced column the earlier copy of the referenced table leaves out: NULL there
// references nothing, so every row of the later copy with the key set fails; a value the server
// gives (a default) cannot be known, so the key is named as not checked. Never silent.
struct LeftOutCase
{
    const char *name;
    bool hasDefault;
    Severity severity;
    const char *says;
};

void PrintTo(const LeftOutCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReferencedColumnLeftOut : public testing::TestWithParam<LeftOutCase>
{
};

TEST_P(ReferencedColumnLeftOut, IsAnErrorOrNamedAsNotChecked)
{
    const LeftOutCase &c = GetParam();
    const CopySpec dept {CopyShape::Plain, QStringLiteral("Dept"), QStringLiteral("Dept"),
                         {{QStringLiteral("Id"), {}}}, {}};
    const CopySpec note {CopyShape::Plain, QStringLiteral("Note"), QStringLiteral("Note"),
                         {{QStringLiteral("DeptCode"), {}}}, {}};
    RunPlan plan;
    plan.sourceDatabase = QStringLiteral("CS");
    plan.targetDatabase = QStringLiteral("BS");
    for (const CopySpec *spec : {&dept, &note}) {
        PlannedBatch copy;
        copy.targetTable = spec->targetTable;
        copy.spec = spec;
        plan.batches << copy;
    }
    Catalogues catalogues;
    for (std::optional<DatabaseSide> *side : {&catalogues.source, &catalogues.target}) {
        SchemaSnapshot schema;
        schema.add({QStringLiteral("Dept"),
                    {{QStringLiteral("Id"), QStringLiteral("int"), 4},
                     {QStringLiteral("Code"), QStringLiteral("int"), 4, true, false,
                      c.hasDefault}},
                    {}});
        schema.add({QStringLiteral("Note"), {{QStringLiteral("DeptCode"), QStringLiteral("int"), 4}},
                    {}});
        *side = DatabaseSide {side == &catalogues.source ? plan.sourceDatabase
                                                         : plan.targetDatabase,
                              schema};
    }

    testing_support::AnsweringLink link;
    link.answer = [&](const QString &query) -> QList<QStringList> {
        if (query.contains(QStringLiteral("sys.foreign_keys")))
            return {{QStringLiteral("FK_Note_Code"), QStringLiteral("Note"),
                     QStringLiteral("Dept"), QStringLiteral("7"), QStringLiteral("DeptCode"),
                     QStringLiteral("Code"), QStringLiteral("0")}};
        // The rows of the note copy with the key set, and their keys.
        if (query.contains(QStringLiteral("count_big(*)"))
            && query.contains(QStringLiteral("copy_rows.[DeptCode] is not null")))
            return {{QStringLiteral("2")}};
        if (query.contains(QStringLiteral("select top 5")))
            return {{QStringLiteral("11")}, {QStringLiteral("12")}};
        return {};
    };
    const QList<Finding> findings = constraintFindings(link, plan, catalogues, TableKeys {});
    ASSERT_EQ(findings.size(), 1) << findingLines(findings).toStdString();
    EXPECT_EQ(findings.front().severity, c.severity);
    EXPECT_EQ(findings.front().table, QStringLiteral("Note"));
    EXPECT_TRUE(findings.front().text.contains(QStringLiteral("FK_Note_Code")))
        << findings.front().text.toStdString();
    EXPECT_TRUE(findings.front().text.contains(QString::fromUtf8(c.says)))
        << findings.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ConstraintCheck, ReferencedColumnLeftOut,
    testing::Values(LeftOutCase {"NullThere", false, Severity::Error, "2 行"},
                    LeftOutCase {"GivenByTheServer", true, Severity::Warning, "未检查"}),
    [](const auto &info) { return std::string(info.param.name); });

struct FragmentCase
{
    const char *sql;
    QStringList columns;
    QStringList numbers;
};

// The names a definition or select item reads, as the server stores them: the type of a CAST or
// CONVERT, with its length, is no column.
TEST(SqlFragment, ReadsTheColumnsAndNotTheTypesOfConversions)
{
    const FragmentCase cases[] = {
        {"(CONVERT([int],[Code],0)>(0))",
         {QStringLiteral("Code")},
         {QStringLiteral("0"), QStringLiteral("0")}},
        {"(CONVERT([varchar](10),[Name],0)<>'')", {QStringLiteral("Name")}, {QStringLiteral("0")}},
        {"convert(decimal(10, 2), Total, 1) + [Fee]",
         {QStringLiteral("Total"), QStringLiteral("Fee")},
         {QStringLiteral("1")}},
        {"CAST(x AS nvarchar(max)) + cast ( y as [int] )",
         {QStringLiteral("x"), QStringLiteral("y")},
         {}},
        {"try_cast(left(Code, 2) as int) between 1 and 9",
         {QStringLiteral("Code")},
         {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("9")}},
        {"CONVERT([int],CONVERT([varchar](8),[d],(112)))",
         {QStringLiteral("d")},
         {QStringLiteral("112")}},
        {"[dbo].[fn]([A]) > 0",
         {QStringLiteral("dbo"), QStringLiteral("A")},
         {QStringLiteral("0")}},
    };
    for (const FragmentCase &c : cases) {
        const SqlFragment fragment = readFragment(QString::fromUtf8(c.sql));
        EXPECT_EQ(fragment.columns, c.columns) << c.sql;
        EXPECT_EQ(fragment.numberConstants, c.numbers) << c.sql;
    }
}

// A CHECK constraint the copy writes, as the server stores it, read by the check: run over the
// copy's rows, or named as not checked where the rows cannot tell.
struct DefinitionCase
{
    const char *name;
    const char *definition;
    const char *asked; // the condition counted; empty when none may be
    const char *says;
};

void PrintTo(const DefinitionCase &c, std::ostream *out)
{
    *out << c.name;
}

// One copy of Area, which writes Id and Code and leaves Note to NULL and Stamp to its default;
// the link lists the constraints a test gives and counts 2 rows breaking any of them.
class ConstraintsOnAreas
{
protected:
    ConstraintsOnAreas()
    {
        plan.sourceDatabase = QStringLiteral("CS");
        plan.targetDatabase = QStringLiteral("BS");
        PlannedBatch copy;
        copy.targetTable = spec.targetTable;
        copy.spec = &spec;
        plan.batches << copy;
        for (std::optional<DatabaseSide> *side : {&catalogues.source, &catalogues.target}) {
            SchemaSnapshot schema;
            ColumnShape stamped {QStringLiteral("Stamp"), QStringLiteral("int"), 4};
            stamped.hasDefault = true;
            schema.add({QStringLiteral("Area"),
                        {{QStringLiteral("Id"), QStringLiteral("int"), 4},
                         {QStringLiteral("Code"), QStringLiteral("varchar"), 10},
                         {QStringLiteral("Note"), QStringLiteral("varchar"), 10},
                         stamped},
                        {}});
            *side = DatabaseSide {QStringLiteral("BS"), schema};
        }
        link.answer = [&](const QString &query) -> QList<QStringList> {
            if (query.contains(QStringLiteral("sys.check_constraints")))
                return checks;
            if (query.contains(QStringLiteral("sys.foreign_keys")))
                return keys;
            if (query.startsWith(QStringLiteral("select count_big(*)")))
                return {{QStringLiteral("2")}};
            return {};
        };
    }

    QList<Finding> findings() { return constraintFindings(link, plan, catalogues, TableKeys {}); }
    QStringList counted() const
    {
        return link.queries.filter(QStringLiteral("select count_big(*)"));
    }

    const CopySpec spec {CopyShape::Plain,
                         QStringLiteral("Area"),
                         QStringLiteral("Area"),
                         {{QStringLiteral("Id"), {}}, {QStringLiteral("Code"), {}}},
                         {}};
    RunPlan plan;
    Catalogues catalogues;
    testing_support::AnsweringLink link;
    QList<QStringList> checks; // sys.check_constraints rows
    QList<QStringList> keys; // sys.foreign_keys rows
};

class CheckDefinition : public ConstraintsOnAreas, public testing::TestWithParam<DefinitionCase>
{
};

TEST_P(CheckDefinition, IsCountedOrNamedAsNotChecked)
{
    const DefinitionCase &c = GetParam();
    checks = {{QStringLiteral("Area"), QStringLiteral("CK_Area"), QString(),
               QString::fromUtf8(c.definition)}};
    const QList<Finding> found = findings();
    if (*c.asked) {
        ASSERT_EQ(counted().size(), 1) << link.queries.join(u'\n').toStdString();
        EXPECT_TRUE(counted().front().endsWith(QString::fromUtf8(c.asked)))
            << counted().front().toStdString();
    } else {
        EXPECT_TRUE(counted().isEmpty()) << counted().join(u'\n').toStdString();
    }
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front().severity, *c.asked ? Severity::Error : Severity::Warning);
    EXPECT_TRUE(found.front().text.contains(QString::fromUtf8(c.says)))
        << found.front().text.toStdString();
}

class KeyOverAServerGivenColumn : public ConstraintsOnAreas, public testing::Test
{
};

TEST_F(KeyOverAServerGivenColumn, IsNamedAsNotChecked)
{
    keys = {{QStringLiteral("FK_Area_Zone"), QStringLiteral("Area"), QStringLiteral("Zone"),
             QStringLiteral("9"), QStringLiteral("Stamp"), QStringLiteral("Id"),
             QStringLiteral("0")}};
    const QList<Finding> found = findings();
    EXPECT_TRUE(counted().isEmpty()) << counted().join(u'\n').toStdString();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front().severity, Severity::Warning);
    EXPECT_TRUE(found.front().text.contains(
        QStringLiteral("目标数据库 BS 的表 Area：未检查外键约束 FK_Area_Zone（它读取的列 Stamp")))
        << found.front().text.toStdString();
}

const DefinitionCase definitions[] = {
    {"CastAsTheServerStoresIt", "(CONVERT([int],[Code],0)>(0))",
     "where not (CONVERT([int],[Code],0)>(0))", "2 行不满足检查约束 CK_Area"},
    // A column the copy leaves out is NULL in its rows.
    {"ALeftOutColumnWithoutDefault", "([Code]<>'' OR [Note] IS NULL)",
     "where not ([Code]<>'' OR NULL IS NULL)", "2 行不满足检查约束 CK_Area"},
    {"AColumnTheServerFills", "([Stamp]>(0) AND [Code]<>'')", "",
     "未检查检查约束 CK_Area（它读取的列 Stamp 不由导入写入"},
};

INSTANTIATE_TEST_SUITE_P(ConstraintCheck, CheckDefinition, testing::ValuesIn(definitions),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq
