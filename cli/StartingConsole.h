#pragma once

namespace qkq::cli {

// A window program started from cmd or PowerShell gets no console: the prompt has already come
// back, and its output would go nowhere. For the headless mode it borrows the console it was
// started from, so that at least its output shows there; the console program beside it
// (qiankuqiao.com, which cmd prefers for a bare "qiankuqiao") is what a script should call.
// Standard handles that already lead somewhere (a console, a file, a pipe) are kept. Does
// nothing outside Windows. True when the program reads from a console that is not its own (it
// borrowed one, or was handed one on standard input): the person's keyboard is then shared with
// the program that started it.
bool useStartingConsole();

} // namespace qkq::cli
