// What the check makes of a key whose referenced table a copy empties, by the key's ON DELETE
// action: the test server has no referential actions, so a link answers the catalogue as a
// server with them would.

#include "migration/check/ConstraintCheck.h"
#include "migration/link/DatabaseLink.h"

#include <gtest/gtest.h>

#include <functional>

namespace qkq {
namespace {

// Answers each query through `answer`; the check uses nothing else of a link.
class AnsweringLink final : public DatabaseLink
{
public:
    std::function<QList<QStringList>(const QString &)> answer;

    void open(const ConnectionTexts &) override { }
    void close() override { }
    bool isOpen() const override { return true; }
    QString sessionText() override { return {}; }
    std::optional<db::DriverAttempt> connectedThrough() const override { return std::nullopt; }
    QList<db::RowCount> runBatch(const db::Batch &) override { return {}; }
    bool hasRows(const QString &) override { return false; }
    qint64 queryInteger(const QString &) override { return 0; }
    void runAlone(const QString &, const std::function<void(const db::Diagnostic &)> &) override { }
    void cancel() override { }
    QList<QStringList> queryRows(const QString &query) override { return answer(query); }
};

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

    AnsweringLink link;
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

} // namespace
} // namespace qkq
