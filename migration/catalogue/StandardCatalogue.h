#pragma once

#include "migration/catalogue/Category.h"

namespace qkq {

// The six categories in the order the run visits them.
const Catalogue &standardCatalogue();

} // namespace qkq
