// The check of a planned run against catalogue snapshots: the findings the fixture databases of
// the end-to-end tests cannot show (rights, plain copies and identity, computed columns, widths of
// constants and expressions).

#include "OneCopyPlan.h"
#include "migration/check/PlanCheck.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

ColumnShape text(const char *name, const char *type, int maxLength, bool nullable = true)
{
    return {QString::fromUtf8(name), QString::fromUtf8(type), maxLength, nullable};
}

ColumnShape identity(const char *name)
{
    return {QString::fromUtf8(name), QStringLiteral("int"), 4, false, true};
}

struct PlanCase
{
    const char *name;
    CopyShape shape;
    QList<ColumnFeed> feeds;
    QList<ColumnShape> sourceColumns;
    QList<ColumnShape> targetColumns;
    TableRights targetRights;
    TableRights sourceRights;
    // "error T.C" / "warning T.C" per finding, in order; T.C names the target unless marked S:
    QStringList expected;
};

void PrintTo(const PlanCase &c, std::ostream *out)
{
    *out << c.name;
}

class PlanCheck : public testing::TestWithParam<PlanCase>
{
};

TEST_P(PlanCheck, Finds)
{
    const PlanCase &c = GetParam();
    const testing_support::OneCopyPlan one(
        c.feeds, {QStringLiteral("S"), c.sourceColumns, c.sourceRights},
        {QStringLiteral("T"), c.targetColumns, c.targetRights}, c.shape);

    QStringList found;
    for (const Finding &f : checkPlan(one.plan, *one.catalogues.source, *one.catalogues.target))
        found << (f.severity == Severity::Error ? QStringLiteral("error ")
                                                : QStringLiteral("warning "))
                + (f.database == u"CS" ? QStringLiteral("S:") : QString()) + f.table + u'.'
                + f.column;
    EXPECT_EQ(found, c.expected);
}

const QList<ColumnShape> idAndName = {identity("ID"), text("Name", "nvarchar", 40)};
const QList<ColumnFeed> byName = {{QStringLiteral("ID"), {}}, {QStringLiteral("Name"), {}}};

// HAS_PERMS_BY_NAME answers NULL where it cannot resolve the securable: each right the copy needs
// is then named as not known, a warning, never passed as granted.
TEST(PlanCheckRights, UnansweredByTheServerAreNamedAsNotKnown)
{
    testing_support::OneCopyPlan one(byName, {QStringLiteral("S"), idAndName, {}},
                                     {QStringLiteral("T"), idAndName, {}}, CopyShape::Identity);
    one.catalogues.source->schema.table(QStringLiteral("S"))->rights = {};
    one.catalogues.target->schema.table(QStringLiteral("T"))->rights = {};

    QStringList named;
    for (const Finding &f : checkPlan(one.plan, *one.catalogues.source, *one.catalogues.target)) {
        EXPECT_EQ(f.severity, Severity::Warning) << f.text.toStdString();
        EXPECT_TRUE(f.text.contains(QStringLiteral("未检查该权限"))) << f.text.toStdString();
        named << f.database + u' ' + f.text.section(u'（', 1).section(u' ', 2, 2);
    }
    EXPECT_EQ(named, QStringList({QStringLiteral("CS SELECT"), QStringLiteral("BS DELETE"),
                                  QStringLiteral("BS INSERT"), QStringLiteral("BS ALTER")}));
}

INSTANTIATE_TEST_SUITE_P(
    Preflight, PlanCheck,
    testing::Values(
        PlanCase {"Clean", CopyShape::Identity, byName, idAndName, idAndName, {}, {}, {}},
        PlanCase {"RightsTheServerDenies",
                  CopyShape::Identity,
                  byName,
                  idAndName,
                  idAndName,
                  {true, false, false, false},
                  {false, true, true, true},
                  {"error S:S.", "error T.", "error T.", "error T."}},
        PlanCase {"PlainCopyNeedsNoAlter",
                  CopyShape::Plain,
                  {{QStringLiteral("Name"), {}}},
                  idAndName,
                  idAndName,
                  {true, true, true, false},
                  {},
                  {}},
        PlanCase {"PlainCopyWritesTheIdentity",
                  CopyShape::Plain,
                  byName,
                  idAndName,
                  idAndName,
                  {},
                  {},
                  {"error T.ID"}},
        PlanCase {
            "ComputedTargetColumn",
            CopyShape::Identity,
            byName,
            idAndName,
            {identity("ID"),
             {QStringLiteral("Name"), QStringLiteral("nvarchar"), 40, true, false, false, true}},
            {},
            {},
            {"error T.Name"}},
        PlanCase {"NotNullWithADefaultIsFilledByTheServer",
                  CopyShape::Identity,
                  byName,
                  idAndName,
                  {identity("ID"),
                   text("Name", "nvarchar", 40),
                   {QStringLiteral("Flag"), QStringLiteral("bit"), 1, false, false, true}},
                  {},
                  {},
                  {}},
        // varchar counts bytes, two for a Chinese character; nvarchar counts characters.
        PlanCase {"NvarcharIntoVarcharOfTheSameLength",
                  CopyShape::Identity,
                  byName,
                  idAndName,
                  {identity("ID"), text("Name", "varchar", 20)},
                  {},
                  {},
                  {"warning T.Name"}},
        PlanCase {"VarcharIntoNvarcharOfHalfTheBytes",
                  CopyShape::Identity,
                  byName,
                  {identity("ID"), text("Name", "varchar", 20)},
                  {identity("ID"), text("Name", "nvarchar", 40)},
                  {},
                  {},
                  {}},
        PlanCase {"MaxIntoBounded",
                  CopyShape::Identity,
                  byName,
                  {identity("ID"), text("Name", "nvarchar", -1)},
                  {identity("ID"), text("Name", "nvarchar", 8000)},
                  {},
                  {},
                  {"warning T.Name"}},
        PlanCase {
            "ConstantWiderThanTheColumn",
            CopyShape::Identity,
            {{QStringLiteral("ID"), {}}, {QStringLiteral("Name"), QStringLiteral("N'未登记'")}},
            idAndName,
            {identity("ID"), text("Name", "varchar", 5)},
            {},
            {},
            {"warning T.Name"}},
        PlanCase {"ExpressionAsWideAsTheColumnItReads",
                  CopyShape::Identity,
                  {{QStringLiteral("ID"), {}},
                   {QStringLiteral("Name"),
                    QStringLiteral("case when IsNull(Alias,'')='' then '1' else Alias end")}},
                  {identity("ID"), text("Alias", "varchar", 30)},
                  {identity("ID"), text("Name", "varchar", 20)},
                  {},
                  {},
                  {"warning T.Name"}},
        PlanCase {"ExpressionReadsAMissingColumn",
                  CopyShape::Identity,
                  {{QStringLiteral("ID"), {}},
                   {QStringLiteral("Name"), QStringLiteral("IsNull(Alias, Name)")}},
                  idAndName,
                  idAndName,
                  {},
                  {},
                  {"error S:S.Alias"}},
        PlanCase {"IntegerIntoNarrowText",
                  CopyShape::Identity,
                  {{QStringLiteral("ID"), {}}, {QStringLiteral("Name"), QStringLiteral("ID")}},
                  idAndName,
                  {identity("ID"), text("Name", "varchar", 5)},
                  {},
                  {},
                  {"warning T.Name"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq
