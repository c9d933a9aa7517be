/*
 * Helpers over lists of findings: whether any error or warning is present, and the order and text
 * in which findings are shown, errors first.
 */
#include "Finding.h"

#include <QStringList>

#include <algorithm>

namespace qkq {

bool hasErrors(const QList<Finding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const Finding &f) { return f.severity == Severity::Error; });
}

bool hasWarnings(const QList<Finding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const Finding &f) { return f.severity == Severity::Warning; });
}

QList<Finding> errorsFirst(const QList<Finding> &findings)
{
    QList<Finding> ordered = findings;
    // stable_partition moves the errors to the front while keeping each group in the order the
    // findings were made.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const Finding &f) { return f.severity == Severity::Error; });
    return ordered;
}

QString findingText(const Finding &finding)
{
    if (finding.category.isEmpty())
        return finding.text;
    return u'[' + finding.category + QStringLiteral("] ") + finding.text;
}

QString findingLines(const QList<Finding> &findings)
{
    QStringList lines;
    // The list goes through errorsFirst, so every error line comes before any warning line.
    for (const Finding &f : errorsFirst(findings))
        lines << (f.severity == Severity::Error ? QStringLiteral("错误 ") : QStringLiteral("警告 "))
                + findingText(f);
    return lines.join(u'\n');
}

} // namespace qkq
