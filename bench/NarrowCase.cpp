#include "Cases.h"

#include <array>
#include <cstdio>

namespace bench {
namespace {

constexpr int kBaseRows = 1000;
const std::u16string kTable = u"Park_GateLog";

std::u16string u16(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string tableDefinition()
{
    return u"CREATE TABLE " + kTable
        + u" (GateLogID int IDENTITY(1,1) NOT NULL PRIMARY KEY, CardNo varchar(20) NOT NULL, "
          u"AreaID int NULL, PassTime datetime NULL, Plate varchar(16) NULL)";
}

// Card numbers, areas, times and plates that vary row by row, with some NULLs.
std::u16string baseRows()
{
    static constexpr std::array<const char16_t *, 4> provinces = {u"粤", u"湘", u"京", u"沪"};
    std::u16string batch
        = u"INSERT INTO " + kTable + u" (CardNo, AreaID, PassTime, Plate) VALUES\n";
    for (int row = 0; row < kBaseRows; ++row) {
        char card[32];
        std::snprintf(card, sizeof card, "'%010d'", 7003000 + row * 37);
        char time[48];
        std::snprintf(time, sizeof time, "'2026-03-%02d %02d:%02d:%02d.%03d'", 1 + row % 28,
                      row % 24, row * 7 % 60, row * 13 % 60, row * 10 % 1000);
        char plate[16];
        std::snprintf(plate, sizeof plate, "B%05d'", 10000 + row * 91 % 90000);
        batch += u"(" + u16(card) + u", " + (row % 7 == 3 ? u"NULL" : u16(std::to_string(row % 5)))
            + u", " + (row % 11 == 5 ? u"NULL" : u16(time)) + u", "
            + (row % 13 == 8 ? u"NULL" : u"'" + std::u16string(provinces[row % 4]) + u16(plate))
            + (row + 1 < kBaseRows ? u"),\n" : u")");
    }
    return batch;
}

// Doubles the table until it holds `rows` rows; identity values stay 1..count.
std::vector<std::u16string> doublings(long long rows)
{
    std::vector<std::u16string> batches;
    for (long long count = kBaseRows; count < rows;) {
        const long long added = std::min(count, rows - count);
        batches.push_back(u"INSERT INTO " + kTable
                          + u" (CardNo, AreaID, PassTime, Plate) SELECT CardNo, AreaID, PassTime, "
                            u"Plate FROM "
                          + kTable + u" WHERE GateLogID <= " + u16(std::to_string(added)));
        count += added;
    }
    return batches;
}

} // namespace

CopyCase narrowCase(long long rows)
{
    CopyCase copy;
    copy.sourceDatabase = "NarrowSource";
    copy.targetDatabase = "NarrowTarget";
    copy.setupBatches = {u"CREATE DATABASE NarrowSource",
                         u"CREATE DATABASE NarrowTarget",
                         u"USE NarrowTarget",
                         tableDefinition(),
                         u"USE NarrowSource",
                         tableDefinition(),
                         baseRows()};
    for (std::u16string &batch : doublings(rows))
        copy.setupBatches.push_back(std::move(batch));

    const QString table = QString::fromStdU16String(kTable);
    copy.spec.shape = qkq::CopyShape::Identity;
    copy.spec.targetTable = table;
    copy.spec.sourceTable = table;
    for (const char *column : {"GateLogID", "CardNo", "AreaID", "PassTime", "Plate"})
        copy.spec.columns.append({QString::fromLatin1(column), QString()});
    return copy;
}

} // namespace bench
