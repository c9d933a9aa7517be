#pragma once

// What both programs do at start and at exit around their own work.

namespace qkq::app {

// Whether the command line asks for the headless mode or its help rather than the window.
bool asksForHeadless(int argc, char *argv[]);

// The headless mode from main(): the settings file beside the program, the console, and the
// password from QIANKUQIAO_PASSWORD when it is set. `borrowedConsole`: see cli::StdConsole.
int runHeadlessProgram(int argc, char *argv[], bool borrowedConsole);

// Ends the program with `status`. A login abandoned by a cancel may still be inside the driver:
// then the program leaves without unloading it. On Windows the program never unloads its DLLs
// at the end (see there).
int exitStatusAtTheEnd(int status);

} // namespace qkq::app
