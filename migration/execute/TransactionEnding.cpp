/*
 * Turns the settled tables of an ended transaction into the operator's lines and the record's
 * outcome words. shareTheTransactionsFate fills in first the tables whose counts could not decide
 * their fate. When every table is RolledBack, one line is given. Otherwise a heading for how the
 * transaction ended comes first, then the committed tables, the per-table details, the rolled-back
 * tables and the server's text.
 */
#include "TransactionEnding.h"

#include <algorithm>

namespace qkq {
namespace {

const auto allRolledBack = QStringLiteral("已全部回滚：BS数据库各表的数据与导入前相同");

QString rowsText(std::optional<qint64> rows)
{
    return rows ? QStringLiteral("%1 行").arg(*rows) : QStringLiteral("行数未知");
}

} // namespace

void shareTheTransactionsFate(QList<SettledTable> &tables)
{
    const auto told = [&](TableFate fate) {
        return std::any_of(tables.cbegin(), tables.cend(),
                           [&](const SettledTable &t) { return t.fate == fate; });
    };
    const bool committed = told(TableFate::Committed);
    const bool rolledBack = told(TableFate::RolledBack);
    // When both fates or neither appear among the tables, the transaction's fate is unknown and
    // every Undecided table stays Undecided.
    if (committed == rolledBack)
        return;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        SettledTable &table = tables[i];
        // A table without a current count keeps Undecided whatever the others show.
        if (table.fate != TableFate::Undecided || !table.now)
            continue;
        // RolledBack spreads to every undecided counted table; Committed spreads to all but the
        // last. For example, of three tables, an undecided second becomes Committed but an
        // undecided third stays Undecided.
        if (rolledBack)
            table.fate = TableFate::RolledBack;
        else if (i + 1 < tables.size())
            table.fate = TableFate::Committed;
    }
}

bool TransactionEnding::everyTableRolledBack() const
{
    // std::all_of is true for an empty list, so a transaction with no tables reads as all rolled
    // back.
    return std::all_of(tables.cbegin(), tables.cend(),
                       [](const SettledTable &t) { return t.fate == TableFate::RolledBack; });
}

QStringList TransactionEnding::rolledBackTables() const
{
    QStringList names;
    for (const SettledTable &t : tables)
        if (t.fate == TableFate::RolledBack)
            names << t.counts.table;
    return names;
}

QStringList TransactionEnding::lines() const
{
    // The one-line answer comes before how, so even a failed COMMIT whose tables all show
    // RolledBack is told as a full rollback.
    if (everyTableRolledBack())
        return {allRolledBack};
    QStringList lines;
    QStringList details;
    switch (how) {
    // The run's own rollback adds no heading; its tables are still told one by one when some fate
    // is not RolledBack.
    case How::RolledBackByTheRun:
        break;
    case How::EndedOnTheServer:
        lines << QStringLiteral("BS数据库上本次导入的事务在提交之前已被服务器结束（例如触发器中的 "
                                "COMMIT 或 ROLLBACK），并非全部回滚。按各表现有行数核对：");
        break;
    case How::CommitFailed:
        lines << QStringLiteral("提交时出错，服务器可能已经提交。按各表现有行数核对：");
        break;
    }
    QStringList committed;
    QStringList rolledBack;
    for (const SettledTable &t : tables) {
        switch (t.fate) {
        case TableFate::Committed:
            committed << t.counts.table + u' ' + rowsText(t.now);
            break;
        case TableFate::RolledBack:
            rolledBack << t.counts.table;
            break;
        case TableFate::Changed:
            details << QStringLiteral(
                           "%1 已被改动：现有 %2，导入前 %3，导入写入 %4，请核对该表的内容")
                           .arg(t.counts.table, rowsText(t.now), rowsText(t.counts.before),
                                rowsText(t.counts.written));
            break;
        case TableFate::Undecided:
            // An Undecided table with a count holds as many rows now as before and after the copy;
            // one without a count is told with the reason kept in uncounted.
            details << (t.now ? QStringLiteral(
                                    "%1 可能已提交：现有 %2，与导入前和导入写入的行数相同，"
                                    "无法判断，请核对该表的内容")
                                    .arg(t.counts.table, rowsText(t.now))
                              : QStringLiteral(
                                    "%1 可能已提交：未能读取其现有行数（%2），请核对该表的内容")
                                    .arg(t.counts.table, uncounted));
            break;
        }
    }
    if (!committed.isEmpty())
        lines << QStringLiteral("已提交：") + committed.join(QStringLiteral("、"));
    // The details of changed and undecided tables go between the committed and the rolled-back
    // tables, and the server's text comes last.
    lines += details;
    if (!rolledBack.isEmpty())
        lines << QStringLiteral("已回滚：") + rolledBack.join(QStringLiteral("、"));
    if (!why.isEmpty())
        lines << QStringLiteral("服务器回答：") + why;
    return lines;
}

QString TransactionEnding::outcomeWords() const
{
    if (everyTableRolledBack())
        return QStringLiteral("已全部回滚");
    // Changed counts as committed for these words; a run with only Undecided and RolledBack tables
    // gets the words for possibly committed.
    const bool anyCommitted
        = std::any_of(tables.cbegin(), tables.cend(), [](const SettledTable &t) {
              return t.fate == TableFate::Committed || t.fate == TableFate::Changed;
          });
    return anyCommitted ? QStringLiteral("BS数据库有表已提交，并非全部回滚")
                        : QStringLiteral("BS数据库有表可能已提交，并非全部回滚");
}

} // namespace qkq
