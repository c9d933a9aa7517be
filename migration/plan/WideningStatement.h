#pragma once

// The statement that widens a text column of the target before the copies (see ColumnWidening).

#include "migration/catalogue/ColumnWidening.h"

#include <QString>

namespace qkq {

// It reads the column's type, length, nullability and collation from the catalogue and alters only
// a column that is narrower, so it is the same text whatever the target holds.
QString wideningStatement(const ColumnWidening &widening);

} // namespace qkq
