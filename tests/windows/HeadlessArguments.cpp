/*
 * Names the fixture's source and target databases and builds the headless command line from the
 * fixture server's address and login, those two names and the requested categories.
 */
#include "HeadlessArguments.h"

namespace qkq::testing_windows {

// The names hold non-ASCII text in UTF-8, which QString::fromStdString expects when converting
// them.
const std::string sourceDatabase = "velquorYKT枫岭新城0329";
const std::string targetDatabase = "BS松溪商城";

QStringList headlessArguments(const testing_categories::CategoryRunFixture &fixture,
                              const QString &categories)
{
    // No password is put on the command line; callers append any further flags, such as --yes, to
    // the returned list.
    return {QStringLiteral("--headless"),
            QStringLiteral("--server"),
            fixture.server.address(),
            QStringLiteral("--user"),
            fixture.server.login(),
            QStringLiteral("--source-db"),
            QString::fromStdString(sourceDatabase),
            QStringLiteral("--target-db"),
            QString::fromStdString(targetDatabase),
            QStringLiteral("--categories"),
            categories};
}

} // namespace qkq::testing_windows
