#pragma once

namespace qkq::app {

// Starts the window program that ships beside this one with the same arguments: on Windows as a
// process of its own (the console's prompt comes back, as for any window program), elsewhere in
// this process's place. Returns only when it could not be started, with the exit status to end
// with, having said why on standard error.
int startWindowProgram(int argc, char *argv[]);

} // namespace qkq::app
