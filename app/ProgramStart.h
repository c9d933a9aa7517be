#pragma once

// What both programs do at start and at exit around their own work.

#include <QStringList>

namespace qkq::app {

// The whole command line, the program's name first, before Qt has taken its own options out.
QStringList commandLineOf(int argc, char *argv[]);

// Whether the command line asks for the headless mode or its help rather than the window.
bool asksForHeadless(int argc, char *argv[]);

// The headless mode from main(): the settings file beside the program, the console, and the
// password from QIANKUQIAO_PASSWORD when it is set. `borrowedConsole`: see cli::StdConsole.
int runHeadlessProgram(int argc, char *argv[], bool borrowedConsole);

// Says on standard error what is wrong with the command line, as the headless mode does, and
// returns the exit status for a usage error. `borrowedConsole`: see cli::StdConsole.
int reportUsageError(const QString &message, bool borrowedConsole);

// Ends the program with `status`. A login abandoned by a cancel may still be inside the driver:
// then the program leaves without unloading it. On Windows the program never unloads its DLLs
// at the end (see there).
int exitStatusAtTheEnd(int status);

} // namespace qkq::app
