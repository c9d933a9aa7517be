// The three one-copy categories: monthly-card fee types, temporary-vehicle fee types (kept on
// the car types) and car-park areas.

#include "Categories.h"
#include "ColumnFeeds.h"

namespace qkq::catalogue {

QList<CopyStep> monthlyFeeSteps()
{
    return {
        copyStep(
            identityCopy("Park_MonthTariff", "Park_MonthTariff",
                         sameNamedExcept({"TariffID", "TariffName", "Charge", "Remark", "CoperID",
                                          "CDateTime", "LMOperID", "LMDateTIme", "CarTypeId"})),
            QStringLiteral("月卡缴费资料导入完成...")),
    };
}

QList<CopyStep> temporaryFeeSteps()
{
    return {
        copyStep(identityCopy(
                     "park_cartype", "park_cartype",
                     sameNamedExcept(
                         {"CarTypeName", "Height", "Weight", "Description", "COperID", "CDateTime",
                          "LMOperID", "LMDateTime", "CarTariffID", "CarTypeID", "DefaultCharge",
                          "AuoIdentify", "FreeMin", "TimeLtd", "StoredLtd", "PlateColor",
                          "NotInCenterCharge", "ETCCarType"},
                         {{"PlateColor", "''"}, {"NotInCenterCharge", "0"}, {"ETCCarType", "0"}})),
                 QStringLiteral("临时车缴费资料导入完成...")),
    };
}

QList<CopyStep> areaSteps()
{
    return {
        copyStep(
            plainCopy("Park_AreaParams", "Park_AreaParams",
                      sameNamedExcept(
                          {"PAreaNO",     "AreaNo",         "SiteID",       "Total",
                           "Used",        "Available",      "Reserve",      "PaymentType",
                           "TariffID",    "Remark",         "COperID",      "CDateTime",
                           "LMOperID",    "LMDateTime",     "AreaID",       "AreaTime",
                           "IsBasement",  "ChargeSeparate", "ReviseNumber", "FreeAllCharge",
                           "FreeArea",    "CustomerCode",   "FreeMinutes",  "UseParkLotSys",
                           "NoStatistics"},
                          {{"FreeMinutes", "0"}, {"UseParkLotSys", "0"}, {"NoStatistics", "0"}})),
            QStringLiteral("车场分区信息导入完成...")),
    };
}

} // namespace qkq::catalogue
