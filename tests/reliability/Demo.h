#pragma once

// The demo databases on a tdslite backend or the server under test, and what a run must leave in
// the target: every table either as it was before the run or exactly as a finished copy leaves
// it, never a mix.

#include "ServerUnderTest.h"

#include <backend/Backend.h>

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qkq::testing_reliability {

inline const std::string sourceDb = "velquorYKT枫岭新城0329";
inline const std::string targetDb = "BS松溪商城";
inline const std::string referenceDb = "BS参照"; // filled by an undisturbed run

inline QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Each target table of the standard catalogue with the status text printed once its copy ran.
struct CopiedTable
{
    QString table;
    QString statusText;
};
const std::vector<CopiedTable> &copiedTables();
// The status text printed once the last copy of the catalogue's category at `index` (0 the first)
// has run: the run is then in the next category.
QString statusAfterCategory(int index);

using Counts = std::map<QString, long long>;

// The source database (its card and vehicle tables grown to `rows` when above the base data)
// and empty target databases.
void loadDemo(tdslite::Backend &backend, const std::string &source,
              const std::vector<std::string> &targets, long long rows = 0);
void loadDemo(testing_categories::ServerUnderTest &server, const std::string &source,
              const std::vector<std::string> &targets, long long rows = 0);
Counts targetCounts(tdslite::Backend &backend, const std::string &target);
Counts targetCounts(testing_categories::ServerUnderTest &server, const std::string &target);

// Each table committing on its own: every table holds its rows from before the run or the
// reference copy's; those whose status text the run printed hold the copy's.
::testing::AssertionResult noTableMixed(const Counts &before, const Counts &reference,
                                        const Counts &after, const QString &output);
// The run as one transaction that did not commit: every table holds its rows from before it.
::testing::AssertionResult everyTableAsBefore(const Counts &before, const Counts &after);

} // namespace qkq::testing_reliability
