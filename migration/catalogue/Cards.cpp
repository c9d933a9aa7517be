// Cards: user groups, car-park cards, the shared card register and registered vehicles.

#include "Categories.h"
#include "ColumnFeeds.h"

namespace qkq::catalogue {

QList<CopyStep> cardSteps()
{
    return {
        copyStep(identityCopy("Park_UserGroupM", "Park_UserGroupM",
                              sameNamedExcept({"GroupID", "GroupName", "GroupTypeID", "GroupBerth",
                                               "MasterSlave", "Remark", "COperID", "CDateTime",
                                               "LMOperId", "LMDateTime", "ReserveCount",
                                               "TeamChargeBygroup", "MaxChargeOfMonth"},
                                              {{"ReserveCount", "0"},
                                               {"TeamChargeBygroup", "0"},
                                               {"MaxChargeOfMonth", "0"}})),
                 QStringLiteral("组别资料导入完成...")),
        // Cards are renumbered rather than keeping their source AutoID: the highest card
        // number becomes 1.
        copyStep(identityCopy(
                     "park_cardinfo", "park_cardinfo",
                     sameNamedExcept({"AutoID",
                                      "CardNo",
                                      "ParkCardTypeID",
                                      "ParkCardStatusID",
                                      "CardGroupType",
                                      "CardGroupName",
                                      "UserGroupID",
                                      "IsMasterCard",
                                      "AlleyWays",
                                      "CardGrade",
                                      "Reserved",
                                      "ParkingArea",
                                      "AreaTimeRatio",
                                      "TimeGroupID",
                                      "GrantID",
                                      "IfOwe",
                                      "ExpiryDate",
                                      "AreaTime",
                                      "MonthTariff",
                                      "HasPsw",
                                      "Psw",
                                      "SuspendDateTime",
                                      "AllGrant",
                                      "HasBasement",
                                      "BasementExpiry",
                                      "SumFree",
                                      "CurFree",
                                      "ClearDateTime",
                                      "TimeLtdCarTypeID",
                                      "ParkCardTypeStr",
                                      "CardGroupTypeStr",
                                      "GroupName",
                                      "TariffName",
                                      "ParkGrantName",
                                      "StoredLtdCarTypeID",
                                      "DiscountSetAutoID",
                                      "UseReserved",
                                      "UploadStatus"},
                                     {
                                         {"AutoID", "ROW_NUMBER() OVER(  ORDER BY CardNo DESC)"},
                                         {"AreaTimeRatio", "0"},
                                         {"DiscountSetAutoID", "0"},
                                         {"UseReserved", "0"},
                                         {"UploadStatus", "0"},
                                     })),
                 QStringLiteral("卡片资料入完成...")),
        copyStep(
            plainCopy("Pub_CardInfo", "Pub_CardInfo",
                      sameNamedExcept(
                          {"CardNo",        "CardID",        "NumNo",          "UserNo",
                           "CardMaterial",  "CardType",      "CardStatus",     "CntBalance",
                           "IssueDateTime", "StartDateTime", "ExpiryDateTime", "ChangeDateTime",
                           "WebDel",        "WebUpdate",     "IssueOperID",    "Remark",
                           "RelateCardID",  "RelateCardNo",  "ElevatorCardNo", "HasSend",
                           "RelateNumNo",   "CardStatusStr", "Issuer",         "CardMaterialStr"},
                          {{"HasSend", "0"}})),
            QStringLiteral("共用卡片资料导入完成...")),
        copyStep(
            identityCopy("Park_CarInfo", "Park_CarInfo",
                         sameNamedExcept({"CarID", "LicensePlateNo", "LicensePlateNo2", "CarType",
                                          "BrandID", "ColorID", "CardNo", "GroupID", "Description",
                                          "Photo", "COperID", "CDateTime", "LMOperID", "LMDateTime",
                                          "CarDot", "PlateColor", "PlateColor2"})),
            QStringLiteral("车辆资料导入完成...")),
    };
}

} // namespace qkq::catalogue
