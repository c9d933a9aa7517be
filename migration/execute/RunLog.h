#pragma once

// The lines of the run log. They name tables and give counts and times, never a connection
// string or a password.

#include "db/Batch.h"

#include <QString>

#include <optional>

namespace qkq {

// One finished copy: its status text, the target table, the driver's row counts of the delete
// and the insert…select, and its time.
QString copyLogLine(const QString &statusText, const QString &targetTable, db::RowCount removed,
                    db::RowCount copied, qint64 milliseconds);

// The target table's rows counted after the commit, against the rows copied: a line when they
// differ or the copied rows are unknown, nothing when they agree.
std::optional<QString> rowCheckLine(const QString &targetTable, db::RowCount copied,
                                    qint64 counted);

// A category of the plan left out because its box was unticked while the run went on.
QString skippedCategoryLine(const QString &caption);

// The end of a run: tables copied, rows copied, total time and how the run ended.
QString summaryLine(int tables, qint64 rows, int tablesWithoutCount, qint64 milliseconds,
                    const QString &outcome);

} // namespace qkq
