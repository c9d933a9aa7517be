#pragma once

// The measured copies.

#include "CopyWorkload.h"

namespace bench {

// A million rows of a narrow table (int, varchar, datetime) copied with identity insert on.
CopyCase narrowCase(long long rows);

// The tool's own batch for the 99-column entry detail table, from its catalogue, over the test
// databases seeded with that many detail rows (the batch's filter keeps about half of them).
CopyCase detailCase(long long rows);

} // namespace bench
