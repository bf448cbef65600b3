#pragma once

#include <QString>

#include <optional>

// The program's command line. Commands that work without a window (checking
// data files, writing a setup sheet, help and version) run here and end the
// program; otherwise the screens start, with the file named, if any.
namespace CommandLine {

struct Outcome {
    std::optional<int> ExitCode; // set: a command ran and the program ends with this
    QString FileToOpen;          // else: a file to open at start, or empty
};

Outcome Run(int argc, char *argv[]);

} // namespace CommandLine
