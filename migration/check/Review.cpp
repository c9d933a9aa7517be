#include "Review.h"

namespace qkq {

QString reviewText(const Review &review)
{
    const bool findingsUnderLead = review.findingsPlace == Review::FindingsPlace::UnderLead;
    QStringList paragraphs {review.lead};
    if (findingsUnderLead && !review.findings.isEmpty())
        paragraphs.first() += u'\n' + findingLines(review.findings);
    if (const QString table = rowCountText(review.counts); !table.isEmpty())
        paragraphs << table;
    paragraphs << review.notes;
    if (!findingsUnderLead && !review.findings.isEmpty())
        paragraphs << review.findingsHeading + u'\n' + findingLines(review.findings);
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace qkq
