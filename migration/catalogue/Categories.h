#pragma once

// The steps of each category, one file per category; StandardCatalogue.cpp puts them in order.

#include "migration/catalogue/Category.h"

namespace qkq::catalogue {

QList<CopyStep> personnelSteps();
QList<CopyStep> cardSteps();
QList<CopyStep> monthlyFeeSteps();
QList<CopyStep> temporaryFeeSteps();
QList<CopyStep> areaSteps();
QList<CopyStep> inLotSteps();

} // namespace qkq::catalogue
