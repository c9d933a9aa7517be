/*
 * Builds the Chinese texts the operator reads about a comparison: phrases naming each kind of
 * difference, captions for its examples, log lines for foreseen value changes, and the reasons a
 * comparison could not be made. Each function only formats its arguments; differenceText alone
 * assembles a whole DifferenceReport from the phrases and captions the other functions produce.
 */
#include "ComparisonText.h"

namespace qkq {

QString agreementText()
{
    return QStringLiteral("逐行核对一致");
}

QString differenceText(const DifferenceReport &report)
{
    QStringList parts;
    for (const FoundDifference &d : report.differences) {
        // Each difference reads as its phrase and row count; examples follow in full-width
        // parentheses after the report's caption, with 等 appended when the rows outnumber the
        // examples listed, e.g. 12 rows with 5 keys.
        QString part = QStringLiteral("%1 %2 行").arg(d.what).arg(d.rows);
        if (!d.examples.isEmpty())
            part += QStringLiteral("（%1：%2%3）")
                        .arg(report.exampleCaption, d.examples.join(QStringLiteral("、")),
                             d.rows > d.examples.size() ? QStringLiteral(" 等") : QString());
        parts << part;
    }
    // The differences are joined by full-width semicolons into one sentence naming the target
    // table and the source database and table.
    QString text = QStringLiteral("核对不符：表 %1 导入后与源数据库 %2 的 %3 不一致：%4。")
                       .arg(report.targetTable, report.sourceDatabase, report.sourceTable,
                            parts.join(QStringLiteral("；")));
    // The trigger sentence is added only when the table has enabled triggers, which are listed
    // joined by 、.
    if (!report.enabledTriggers.isEmpty())
        text += QStringLiteral("表上启用的触发器 %1 可能在导入时改写了这些行。")
                    .arg(report.enabledTriggers.join(QStringLiteral("、")));
    return text;
}

QString changedByTypeText(const QString &column)
{
    return QStringLiteral("列 %1 的值导入时被目标列的类型改变").arg(column);
}

QString changedByCodePageText(const QString &column)
{
    return QStringLiteral("列 %1 的值含目标列代码页中没有的字符，导入时被替换").arg(column);
}

QString roundedLine(const QString &table, const QString &column, qint64 rows)
{
    // The two-argument arg fills %1 and %2; the second call fills the remaining %3 with the row
    // count.
    return QStringLiteral("%1.%2：%3 行按目标类型舍入").arg(table, column).arg(rows);
}

QString codePageLine(const QString &table, const QString &column, qint64 rows)
{
    return QStringLiteral("%1.%2：%3 行含目标列代码页中没有的字符，已按代码页替换")
        .arg(table, column)
        .arg(rows);
}

QString onlyInTargetText()
{
    return QStringLiteral("目标表中多出");
}

QString onlyInSourceText()
{
    return QStringLiteral("目标表中缺少");
}

QString columnDiffersText(const QString &column)
{
    return QStringLiteral("列 %1 的值不同").arg(column);
}

QString numberingText(const QString &column)
{
    return QStringLiteral("列 %1 的编号不是从 1 起各一次的连续编号，涉及").arg(column);
}

QString keyCaption(const QStringList &keyColumns)
{
    return QStringLiteral("键 %1").arg(keyColumns.join(QStringLiteral(", ")));
}

QString wholeRowCaption(const QStringList &shownColumns)
{
    return QStringLiteral("按整行比对，行的 %1").arg(shownColumns.join(QStringLiteral(", ")));
}

QString multisetExample(const QStringList &values, const QString &targetCount,
                        const QString &sourceCount)
{
    // With values {"7", "NULL"} and counts "2" and "1" this gives 7, NULL 目标 2 行/源 1 行.
    return QStringLiteral("%1 目标 %2 行/源 %3 行")
        .arg(values.join(QStringLiteral(", ")), targetCount, sourceCount);
}

QString impossibleText(const QString &targetTable, const QString &reason)
{
    return QStringLiteral("无法逐行核对表 %1：%2").arg(targetTable, reason);
}

QString catalogueUnreadableReason(const QString &serverText)
{
    return QStringLiteral("读取目标表结构失败：%1").arg(serverText);
}

QString queryFailedReason(const QString &serverText)
{
    return QStringLiteral("核对查询失败：%1").arg(serverText);
}

QString typeNotComparableReason(const QString &column, const QString &type)
{
    return QStringLiteral("列 %1 的类型 %2 不能按字节比对").arg(column, type);
}

QString collationUnusableReason(const QString &column, const QString &collation)
{
    return QStringLiteral("列 %1 的排序规则名 %2 不能写入查询").arg(column, collation);
}

QString columnMissingReason(const QString &column)
{
    return QStringLiteral("目标表中没有导入写入的列 %1").arg(column);
}

QString tableMissingReason()
{
    return QStringLiteral("目标数据库的目录中没有这张表");
}

} // namespace qkq
