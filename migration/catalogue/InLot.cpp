// Vehicles in the lot: their entry records, the detail records of their visits and, out of the
// same detail records, the payments made at a central pay point.

#include "Categories.h"
#include "ColumnFeeds.h"

#include <algorithm>

namespace qkq::catalogue {

// Older sources lack Park_InData.HasSend; the entry copy carries it only when this finds a row.
static const char *const hasSendProbe = "select * from dbo.syscolumns where id = "
                                        "object_id(N'Park_InData') and name = N'HasSend' ";

static QList<ColumnFeed> entryColumns()
{
    return sameNamedExcept({"CardInID",
                            "CardNo",
                            "CardMaterial",
                            "LicensePlate",
                            "InDateTime",
                            "AreaID",
                            "ParkTime",
                            "PresentTime",
                            "TariffID",
                            "Charge",
                            "CounterAct",
                            "Amount",
                            "Remark",
                            "CurChargeSeqNo",
                            "Confirmed",
                            "CarType",
                            "Checked",
                            "HasEdit",
                            "HwPlate",
                            "CarPlace",
                            "CustomerCode",
                            "OperMemo",
                            "PlateEditOperID",
                            "PlateEditDateTIme",
                            "OutInsert",
                            "PlateOperLog",
                            "PlateNil",
                            "PlateColor",
                            "VehicleColor",
                            "VehicleSize",
                            "GroupCardCharge",
                            "SecondaryDev",
                            "SecondaryRecordCardInId",
                            "SecondaryRecordOut",
                            "SecondaryPlate",
                            "SendFlag",
                            "CalcChargeType",
                            "Visitor",
                            "UidNo",
                            "OpenId",
                            "ThirdBusinessId",
                            "InTypeID"},
                           {
                               {"PlateOperLog", "''"},
                               {"CalcChargeType", "0"},
                               {"Visitor", "0"},
                               {"ThirdBusinessId", "''"},
                               {"InTypeID", "0"},
                           });
}

static QList<ColumnFeed> entryColumnsWithHasSend()
{
    QList<ColumnFeed> columns = entryColumns();
    const auto carPlace = std::find_if(columns.begin(), columns.end(), [](const ColumnFeed &f) {
        return f.target == QLatin1String("CarPlace");
    });
    columns.insert(carPlace + 1, {QStringLiteral("HasSend"), QString()});
    return columns;
}

static CopySpec entryCopy(QList<ColumnFeed> columns)
{
    return identityCopy("Park_InData", "Park_InData", std::move(columns));
}

// Detail rows with CalcChargeInsert NULL or 0 stay visit details, 1 are central payments, and
// any other value is copied by neither.
static CopySpec detailCopy()
{
    return identityCopy("Park_InDataDetail", "Park_InDatadetail",
                        sameNamedExcept({"AutoID",
                                         "CardInID",
                                         "ChargeSeqNo",
                                         "InDateTime",
                                         "InControlAddr",
                                         "Photo_In",
                                         "InCanvas_In",
                                         "InLicensePlate",
                                         "Watch_In",
                                         "InRemark",
                                         "OutDateTime",
                                         "OutControlAddr",
                                         "Photo_Out",
                                         "InCanvas_Out",
                                         "OutLicensePlate",
                                         "Watch_Out",
                                         "OutRemark",
                                         "OutRemarkID",
                                         "Photo_Certificate",
                                         "AreaID",
                                         "ParkTime",
                                         "PresentTime",
                                         "RecordType",
                                         "Charge",
                                         "Amount",
                                         "PayType",
                                         "CurrencyID",
                                         "IsFree",
                                         "IsCenterCharge",
                                         "StDateTime",
                                         "EndDateTime",
                                         "Charger",
                                         "ChargeDateTime",
                                         "IsOwner",
                                         "InOutFlag",
                                         "Remark",
                                         "ChargeTime",
                                         "PAutoID",
                                         "InPLCType",
                                         "InOutPLCType",
                                         "TollID",
                                         "IsHandOut",
                                         "IsOffLineIn",
                                         "IsOffLineOut",
                                         "IsRecgPlateIn",
                                         "IsRecgPlateOut",
                                         "IsHandIn",
                                         "PhotoIsDel",
                                         "PhotoIsSaveLocal",
                                         "ChargeWorkStationNo",
                                         "InControllerNo",
                                         "OutControllerNo",
                                         "DiscountParktime",
                                         "DiscountMoney",
                                         "Discount",
                                         "Aeceivable",
                                         "IsHandsetIn",
                                         "HandsetInOperId",
                                         "IsHandsetOut",
                                         "HandsetOutOperId",
                                         "RechargeID",
                                         "HasSend",
                                         "InBusinessNumber",
                                         "InPOSNumber",
                                         "OutBusinessNumber",
                                         "OutPOSNumber",
                                         "ExchangeID",
                                         "InDBTime",
                                         "OutDBTime",
                                         "ChargeExchange",
                                         "ChargeExchangeTime",
                                         "TaxPrint",
                                         "fpdm",
                                         "fphm",
                                         "fpzf",
                                         "zfhsfbk",
                                         "hcfpdm",
                                         "hcfphm",
                                         "CarType",
                                         "ScoreDiscountMoney",
                                         "ScoreDiscount",
                                         "ShoppingBillDiscountMoney",
                                         "ShoppingBillDiscount",
                                         "HandsetDeviceIdIn",
                                         "HandsetDeviceIdOut",
                                         "InPlateDeviceName",
                                         "OutPlateDeviceName",
                                         "ScanQrCodeIn",
                                         "ScanQrCodeOut",
                                         "PlatePhoto_In",
                                         "PlatePhoto_Out",
                                         "CalcId",
                                         "PsamCardNo",
                                         "PayCardNo",
                                         "PayStatus",
                                         "Uploaded",
                                         "ThirdPayId",
                                         "BillSN",
                                         "EtcIn"},
                                        {{"BillSN", "ThirdPayId"}, {"EtcIn", "0"}}),
                        "where IsNull(CalcChargeInsert,0)=0");
}

// A central payment takes the plate as both its card number and card id, and the detail row's
// charge time as its charge, charge-out and pay times.
static CopySpec centralPaymentCopy()
{
    return plainCopy("Park_InChargeCenter", "Park_InDatadetail",
                     explicitFeeds({
                         {"CardNo", "InLicensePlate"},
                         {"CardInId", "CardInId"},
                         {"ChargeDateTime", "ChargeDateTime"},
                         {"ChargeWorkStationNo", "''"},
                         {"CenterCharge", "0"},
                         {"DeviceCharge", "0"},
                         {"ParkTime", "ParkTime"},
                         {"ChargeInDateTime", "InDateTime"},
                         {"ChargeOutDateTime", "ChargeDateTime"},
                         {"ChargeTime", "ParkTime"},
                         {"Charge", "Charge"},
                         {"Amount", "Amount"},
                         {"DiscountParktime", "DiscountParktime"},
                         {"DiscountMoney", "DiscountMoney"},
                         {"Discount", "Discount"},
                         {"Aeceivable", "Aeceivable"},
                         {"Charger", "0"},
                         {"PayType", "PayType"},
                         {"IsFree", "IsFree"},
                         {"ExchangeId", "ExchangeId"},
                         {"ScoreDiscountMoney", "ScoreDiscountMoney"},
                         {"ScoreDiscount", "ScoreDiscount"},
                         {"ShoppingBillDiscountMoney", "ShoppingBillDiscountMoney"},
                         {"ShoppingBillDiscount", "ShoppingBillDiscount"},
                         {"CarType", "CarType"},
                         {"ChargeType", "ChargeType"},
                         {"Remark", "Remark"},
                         {"PayDateTime", "ChargeDateTime"},
                         {"BillSN", "OrderNo"},
                         {"OutRemarkID", "OutRemarkID"},
                         {"ThirdPayId", "ThirdPayId"},
                         {"CalcType", "0"},
                         {"CardId", "InLicensePlate"},
                         {"PostDateTime", "PostDateTime"},
                         {"AreaID", "AreaID"},
                     }),
                     "where IsNull(CalcChargeInsert,0)=1");
}

QList<CopyStep> inLotSteps()
{
    return {
        {SourceProbe {QString::fromUtf8(hasSendProbe)}, QString()},
        {Copy {entryCopy(entryColumns()), entryCopy(entryColumnsWithHasSend())},
         QStringLiteral("场内车辆主表信息导入完成...")},
        copyStep(detailCopy(), QStringLiteral("场内车辆明细表信息导入完成...")),
        copyStep(centralPaymentCopy(), QStringLiteral("场内中央缴费信息导入完成...")),
    };
}

} // namespace qkq::catalogue
