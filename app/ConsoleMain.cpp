// The command-line program: the headless mode, on Qt Core alone. Asked for the window, it starts
// the window program beside it in its place, so that typing the bare name opens the window too.

#include "ProgramStart.h"
#include "WindowProgram.h"

int main(int argc, char *argv[])
{
    if (!qkq::app::asksForHeadless(argc, argv))
        return qkq::app::startWindowProgram(argc, argv);
    return qkq::app::exitStatusAtTheEnd(qkq::app::runHeadlessProgram(argc, argv, false));
}
