/*
 * A count now equal to what a count-changing copy left is Committed; another count differing from
 * before is Changed; otherwise RolledBack or Undecided.
 */
#include "TableFate.h"

namespace qkq {

TableFate fateOf(const CountedTable &table, qint64 now)
{
    const bool copyChangedCount = table.written && *table.written != table.before;
    if (copyChangedCount && now == *table.written)
        return TableFate::Committed;
    if (now != table.before)
        return TableFate::Changed;
    return copyChangedCount ? TableFate::RolledBack : TableFate::Undecided;
}

} // namespace qkq
