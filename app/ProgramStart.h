#pragma once

#include <functional>

// The program's whole start, from the command line to the end of the event
// loop. beforeShow runs just before the editing screen is first shown: the
// start-up probe hooks its report there, so that it times this very path.
int RunProgram(int argc, char *argv[], const std::function<void()> &beforeShow = {});
