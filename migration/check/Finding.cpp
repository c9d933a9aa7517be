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

QString findingText(const Finding &finding)
{
    if (finding.category.isEmpty())
        return finding.text;
    return u'[' + finding.category + QStringLiteral("] ") + finding.text;
}

QString findingLines(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Severity severity : {Severity::Error, Severity::Warning}) {
        for (const Finding &f : findings) {
            if (f.severity != severity)
                continue;
            lines << (severity == Severity::Error ? QStringLiteral("错误 ")
                                                  : QStringLiteral("警告 "))
                    + findingText(f);
        }
    }
    return lines.join(u'\n');
}

} // namespace qkq
