// The seed run through tdslite's engine: scaled tables reach exactly the asked row count with
// card numbers still unique, and the base data keeps the cases the category tests rely on.

#include "BackendSql.h"
#include "Scripts.h"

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

} // namespace
} // namespace qkq::testing_categories
