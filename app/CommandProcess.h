#pragma once

#include <functional>

// Runs a command of the command line so that it ends when it gives up.
//
// File work waits at most the operation limit, on a thread of its own; a
// medium that stops answering can keep that thread in the kernel for good,
// and a process is not reaped while one of its threads is. So on Linux the
// command runs in a child process: the child does all the file work and
// writes its messages and exit status into pipes; the program itself only
// passes the messages on and exits with the child's status as soon as it has
// it, without waiting for the child to end. A child stuck on the medium is
// left to the kernel (adopted by init once the program has exited); it holds
// none of the caller's streams, so a script's pipe or $(...) ends with the
// program. Elsewhere the command runs in the program and the process ends at
// once after its last message (a stuck thread does not hold the process end
// there).
namespace CommandLine {

// Runs command as described above and returns its exit status; child
// prepares the child's own surroundings (its application object) first.
int RunCommandProcess(const std::function<int()> &command);

} // namespace CommandLine
