#pragma once

// What one copy reads, as text for the check's set-based queries: the same source reference,
// filter and select items the copy's insert…select sends, so that a query over them sees exactly
// the rows and values the copy would write.

#include "migration/catalogue/Category.h"

#include <QString>

namespace qkq {

// The select item feeding a target column, as the copy writes it.
QString feedExpression(const ColumnFeed &feed);

// "from <source> where (<the copy's filter>) and (<condition>)"; either part may be empty.
QString copySourceClause(const CopySpec &spec, const QString &sourceDatabase,
                         const QString &condition);

} // namespace qkq
