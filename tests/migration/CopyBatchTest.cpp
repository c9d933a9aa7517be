#include "migration/plan/CopyBatch.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

CopySpec twoColumnSpec(CopyShape shape, QString filter = {})
{
    CopySpec spec;
    spec.shape = shape;
    spec.targetTable = QStringLiteral("Park_Area");
    spec.sourceTable = QStringLiteral("Park_AreaSrc");
    spec.columns = {{QStringLiteral("AreaID"), {}}, {QStringLiteral("Memo"), QStringLiteral("''")}};
    spec.filter = std::move(filter);
    return spec;
}

TEST(CopyBatch, IdentityShapeWrapsTheCopyInIdentityInsert)
{
    const db::Batch batch = copyBatch(twoColumnSpec(CopyShape::Identity), QStringLiteral("CS"));
    const QStringList expected {
        QStringLiteral("SET IDENTITY_INSERT Park_Area  ON"),
        QStringLiteral("delete from Park_Area"),
        QStringLiteral(
            "insert into Park_Area(AreaID,Memo)\r\nselect AreaID,''\r\nfrom [CS].dbo.Park_AreaSrc"),
        QStringLiteral("SET IDENTITY_INSERT Park_Area  OFF"),
    };
    EXPECT_EQ(batch.statements, expected);
    EXPECT_EQ(batch.identityTable, QStringLiteral("Park_Area"));
}

TEST(CopyBatch, PlainShapeHasNoIdentityInsertAndAppendsTheFilter)
{
    const db::Batch batch
        = copyBatch(twoColumnSpec(CopyShape::Plain, QStringLiteral("where IsNull(X,0)=1")),
                    QStringLiteral("CS"));
    const QStringList expected {
        QStringLiteral("delete from Park_Area"),
        QStringLiteral("insert into Park_Area(AreaID,Memo)\r\nselect AreaID,''\r\nfrom "
                       "[CS].dbo.Park_AreaSrc where IsNull(X,0)=1"),
    };
    EXPECT_EQ(batch.statements, expected);
    EXPECT_TRUE(batch.identityTable.isEmpty());
}

// The run reads the delete's and the insert's row counts from these places.
TEST(CopyBatch, PlacesNameTheDeleteAndTheInsertOfEitherShape)
{
    for (const CopyShape shape : {CopyShape::Identity, CopyShape::Plain}) {
        const db::Batch batch = copyBatch(twoColumnSpec(shape), QStringLiteral("CS"));
        const CopyStatementPlaces places = copyStatementPlaces(shape);
        EXPECT_TRUE(batch.statements.value(places.remove).startsWith(u"delete from "))
            << int(shape);
        EXPECT_TRUE(batch.statements.value(places.insert).startsWith(u"insert into "))
            << int(shape);
    }
}

TEST(CopyBatch, BatchTextJoinsStatementsWithCrLf)
{
    EXPECT_EQ(batchText({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a\r\nb\r\nc"));
}

struct ReferenceCase
{
    const char *name;
    QString database;
    QString expected;
    friend void PrintTo(const ReferenceCase &c, std::ostream *out) { *out << c.name; }
};

class SourceReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(SourceReference, QuotesTheDatabaseAsOneIdentifier)
{
    EXPECT_EQ(sourceReference(GetParam().database, QStringLiteral("Pub_Hr_Dept")),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SourceReference,
    testing::Values(ReferenceCase {"Plain", "CS", "[CS].dbo.Pub_Hr_Dept"},
                    ReferenceCase {"Cjk", QStringLiteral("velquorYKT枫岭新城0329"),
                                   QStringLiteral("[velquorYKT枫岭新城0329].dbo.Pub_Hr_Dept")},
                    ReferenceCase {"SpaceAndQuote", "my 'cs' db", "[my 'cs' db].dbo.Pub_Hr_Dept"},
                    ReferenceCase {"ClosingBracketIsDoubled", "a]b", "[a]]b].dbo.Pub_Hr_Dept"},
                    ReferenceCase {"InjectionStaysInsideTheName", "x].dbo.t;drop table y--",
                                   "[x]].dbo.t;drop table y--].dbo.Pub_Hr_Dept"}),
    [](const testing::TestParamInfo<ReferenceCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq
