#include "ConnectFailure.h"

#include "db/OpenThroughAttempts.h"

#include <stdexcept>

namespace qkq {

QStringList connectFailureLines(const std::exception &failure)
{
    if (const auto *attempts = dynamic_cast<const db::AttemptsFailed *>(&failure)) {
        if (attempts->attempts().size() > 1 || !attempts->skipped().empty())
            return attempts->attemptLines();
        return attempts->recordLines();
    }
    if (const auto *error = dynamic_cast<const db::Error *>(&failure))
        return error->recordLines();
    // A field no driver can be given: the words are the tool's own, in UTF-8.
    return {QString::fromUtf8(failure.what())};
}

} // namespace qkq
