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

QString findingLines(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Severity severity : {Severity::Error, Severity::Warning}) {
        for (const Finding &f : findings) {
            if (f.severity != severity)
                continue;
            QString line
                = severity == Severity::Error ? QStringLiteral("错误 ") : QStringLiteral("警告 ");
            if (!f.category.isEmpty())
                line += u'[' + f.category + QStringLiteral("] ");
            lines << line + f.text;
        }
    }
    return lines.join(u'\n');
}

} // namespace qkq
