// The seed run through tdslite's engine: scaled tables reach exactly the asked row count with
// card numbers still unique, and the base data keeps the cases the category tests rely on; the
// wide-text shape declares its text as it says and grows every table.

#include "BackendSql.h"
#include "DatabaseShapes.h"

#include <engine/Engine.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using namespace tdslite::fixtures;

TEST(FixtureSeed, ScalesCardAndVehicleTablesToTheRowCount)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    tdslite::engine::Engine engine(data.path().toStdString());
    const std::string name = "CS 源]库'";
    runScript(engine, schemaScript(name, sourceTables()));
    runScript(engine, seedScript(name, 1000));

    SqlSession source(engine, name);
    for (const char *table :
         {"park_cardinfo", "Pub_CardInfo", "Park_CarInfo", "Park_InData", "Park_InDatadetail"})
        EXPECT_EQ(source.count(table), 1000) << table;
    for (const char *table : {"park_cardinfo", "Pub_CardInfo"}) {
        EXPECT_EQ(source.scalar(std::string("SELECT COUNT(DISTINCT CardNo) FROM ") + table), "1000")
            << table;
        EXPECT_EQ(source.count(table, "LEN(CardNo) <> 10"), 0) << table;
    }
    EXPECT_EQ(source.count("Park_InDatadetail", "CalcChargeInsert IS NULL"), 250);
    EXPECT_EQ(source.count("Park_InDatadetail", "CalcChargeInsert = 2"), 250);
    EXPECT_EQ(source.count("Pub_HR_User"), 8);
}

// At a thousandth of its size, so that the test stays quick; Pub_Hr_Company's base rows take the
// ids 1, 2 and 7, so its identity has a gap the growing must not miscount.
TEST(FixtureSeed, WideTextShapeHasOnlyNvarchar50TextAndGrowsEveryTable)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    tdslite::engine::Engine engine(data.path().toStdString());
    DatabaseShape shape = wideTextShape();
    long long copied = 0;
    for (auto &[table, rows] : shape.rows)
        copied += table == "Park_InDatadetail" ? rows * 3 / 4 : rows;
    EXPECT_EQ(copied, 1'350'000);
    for (auto &[table, rows] : shape.rows)
        rows /= 1000;
    runScript(engine, schemaScript("CS", shape.source));
    runScript(engine, schemaScript("BS", shape.target));
    runScript(engine, seedScript("CS", shape.source, shape.rows));

    SqlSession source(engine, "CS");
    EXPECT_EQ(shape.rows.size(), sourceTables().size());
    for (const auto &[table, rows] : shape.rows) {
        EXPECT_GE(rows, 50) << table;
        EXPECT_EQ(source.count(table), rows) << table;
    }
    for (const char *table : {"park_cardinfo", "Pub_CardInfo"})
        EXPECT_EQ(source.scalar(std::string("SELECT COUNT(DISTINCT CardNo) FROM ") + table), "100")
            << table;
    // Half of the detail rows are visits, a quarter central payments.
    EXPECT_EQ(source.count("Park_InDatadetail", "IsNull(CalcChargeInsert, 0) = 0"), 100);
    EXPECT_EQ(source.count("Park_InDatadetail", "CalcChargeInsert = 1"), 50);

    const std::string columns = "SELECT COUNT(*) FROM sys.columns c "
                                "JOIN sys.types ty ON ty.user_type_id = c.user_type_id WHERE ";
    for (const char *database : {"CS", "BS"}) {
        SqlSession side(engine, database);
        EXPECT_EQ(side.scalar(columns
                              + "ty.name IN ('char', 'varchar', 'nchar') OR (ty.name = "
                                "'nvarchar' AND c.max_length NOT IN (100, -1))"),
                  "0")
            << database;
        EXPECT_NE(side.scalar(columns + "ty.name = 'nvarchar' AND c.max_length = 100"), "0")
            << database;
        EXPECT_NE(side.scalar(columns + "ty.name = 'image'"), "0") << database;
        EXPECT_NE(side.scalar(columns + "ty.name = 'varbinary' AND c.max_length = -1"), "0")
            << database;
    }
}

} // namespace
} // namespace qkq::testing_categories
