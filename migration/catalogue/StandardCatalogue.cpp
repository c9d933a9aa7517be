#include "StandardCatalogue.h"

#include "Categories.h"

namespace qkq {

const Catalogue &standardCatalogue()
{
    using namespace catalogue;
    static const Catalogue catalogue = {
        {CategoryId::Personnel, QStringLiteral("personnel"), QStringLiteral("人事资料"),
         personnelSteps()},
        {CategoryId::Cards, QStringLiteral("cards"), QStringLiteral("卡片资料"), cardSteps()},
        {CategoryId::MonthlyFees, QStringLiteral("monthly-fees"), QStringLiteral("月卡缴费类型"),
         monthlyFeeSteps()},
        {CategoryId::TempFees, QStringLiteral("temp-fees"), QStringLiteral("临时车缴费类型"),
         temporaryFeeSteps()},
        {CategoryId::Areas, QStringLiteral("areas"), QStringLiteral("区域信息"), areaSteps()},
        {CategoryId::InLot, QStringLiteral("in-lot"), QStringLiteral("场内车辆"), inLotSteps()},
    };
    return catalogue;
}

} // namespace qkq
