#pragma once

// Which target column a copy fills with a source column as it stands.

#include "migration/catalogue/Category.h"

#include <QString>

namespace qkq {

// The target column whose select item is `sourceColumn` itself (bracketed or not, compared
// case-insensitively as the server compares names); empty for none. Where the copy writes that
// column into several, the last of them.
QString columnCopiedFrom(const CopySpec &spec, const QString &sourceColumn);

} // namespace qkq
