#pragma once

// Why a database could not be reached, in lines for the operator under the fixed message: every
// diagnostic record the driver returned with its SQLSTATE and native error number, or, where
// several drivers were tried, one line per driver with its encryption and its reason.

#include <QStringList>

#include <exception>

namespace qkq {

QStringList connectFailureLines(const std::exception &failure);

} // namespace qkq
