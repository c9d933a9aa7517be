#pragma once

// The plan as the operator reads it before a run (SQL…, --print-sql): every statement in the
// order it is sent, quoted exactly as sent.

#include "RunPlan.h"

namespace qkq {

QString previewText(const RunPlan &plan);

} // namespace qkq
