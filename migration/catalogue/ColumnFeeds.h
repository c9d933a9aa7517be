#pragma once

// Builds a copy's column list from the target column names and the few columns that are fed by
// something other than the source column of the same name.

#include "migration/catalogue/Category.h"

#include <initializer_list>
#include <utility>

namespace qkq::catalogue {

// A select item standing in for the source column of the same name: a renamed source column,
// a constant or an expression, keyed by the target column it feeds.
using Exception = std::pair<const char *, const char *>;

// Throws std::logic_error when an exception names a column missing from the list, so a misspelt
// name fails when the catalogue is first built instead of silently copying the wrong column.
QList<ColumnFeed> sameNamedExcept(std::initializer_list<const char *> targetColumns,
                                  std::initializer_list<Exception> exceptions = {});

// Every column with its own select item, in column order.
QList<ColumnFeed> explicitFeeds(std::initializer_list<Exception> feeds);

CopySpec identityCopy(const char *targetTable, const char *sourceTable, QList<ColumnFeed> columns,
                      const char *filter = "");
CopySpec plainCopy(const char *targetTable, const char *sourceTable, QList<ColumnFeed> columns,
                   const char *filter = "");

// A copy with a fixed column list, followed by its status text.
CopyStep copyStep(CopySpec spec, const QString &statusText);

} // namespace qkq::catalogue
