#include "StandardCatalogue.h"

namespace qkq {

const Catalogue &standardCatalogue()
{
    static const Catalogue catalogue = {
        {CategoryId::Personnel, QStringLiteral("personnel"), QStringLiteral("人事资料"), {}},
        {CategoryId::Cards, QStringLiteral("cards"), QStringLiteral("卡片资料"), {}},
        {CategoryId::MonthlyFees, QStringLiteral("monthly-fees"), QStringLiteral("月卡缴费类型"), {}},
        {CategoryId::TempFees, QStringLiteral("temp-fees"), QStringLiteral("临时车缴费类型"), {}},
        {CategoryId::Areas, QStringLiteral("areas"), QStringLiteral("区域信息"), {}},
        {CategoryId::InLot, QStringLiteral("in-lot"), QStringLiteral("场内车辆"), {}},
    };
    return catalogue;
}

} // namespace qkq
