/*
 * Formats run-log lines from row counts and times; a count the driver did not return is said to be
 * unknown rather than shown as zero.
 */
#include "RunLog.h"

namespace qkq {
namespace {

// Gives milliseconds as seconds with one decimal; for example, 1234 ms gives "1.2".
QString seconds(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 1);
}

QString rows(const QString &what, db::RowCount count)
{
    // An empty RowCount means the driver returned no count; only a present count is printed as a
    // number.
    if (!count)
        return what + QStringLiteral("行数未知(驱动未返回)");
    return what + u' ' + QString::number(*count) + QStringLiteral(" 行");
}

} // namespace

QString copyLogLine(const QString &statusText, const QString &targetTable, db::RowCount removed,
                    db::RowCount copied, qint64 milliseconds)
{
    QString line = statusText.isEmpty() ? QString() : statusText + u' ';
    return line + targetTable + QStringLiteral("：") + rows(QStringLiteral("删除"), removed)
        + QStringLiteral("，") + rows(QStringLiteral("导入"), copied) + QStringLiteral("，用时 ")
        + seconds(milliseconds) + QStringLiteral(" 秒");
}

QString skippedCategoryLine(const QString &caption)
{
    return QStringLiteral("已跳过 %1：运行中取消了勾选，该类别没有导入").arg(caption);
}

std::optional<QString> rowCheckLine(const QString &targetTable, db::RowCount copied, qint64 counted)
{
    // With no copied count there is nothing to compare, so a note is always returned. Copied 500
    // against counted 500 gives nullopt; 500 against 498 gives the warning.
    if (!copied)
        return QStringLiteral("注意：%1 导入后共 %2 行，驱动未返回导入行数，无法核对")
            .arg(targetTable)
            .arg(counted);
    if (*copied == counted)
        return std::nullopt;
    return QStringLiteral("警告：%1 导入后共 %2 行，与导入的 %3 行不符")
        .arg(targetTable)
        .arg(counted)
        .arg(*copied);
}

QString summaryLine(int tables, qint64 rows, int tablesWithoutCount, qint64 milliseconds,
                    const QString &outcome)
{
    QString line = QStringLiteral("共 %1 张表，导入 %2 行").arg(tables).arg(rows);
    // The tables without a count are mentioned only when there is at least one.
    if (tablesWithoutCount > 0)
        line += QStringLiteral("(另有 %1 张表行数未知)").arg(tablesWithoutCount);
    return line + QStringLiteral("，用时 ") + seconds(milliseconds) + QStringLiteral(" 秒，结果：")
        + outcome;
}

} // namespace qkq
