#pragma once

// The fixture databases under the names the Windows tests give them, and the headless command
// line that runs the package's programs on them.

#include "CategoryRunFixture.h"

#include <QStringList>

#include <string>

namespace qkq::testing_windows {

extern const std::string sourceDatabase;
extern const std::string targetDatabase;

// --headless on the fixture's server, login and databases, for `categories`.
QStringList headlessArguments(const testing_categories::CategoryRunFixture &fixture,
                              const QString &categories);

} // namespace qkq::testing_windows
