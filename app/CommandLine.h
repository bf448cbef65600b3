#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's command line. Commands that work without a window (checking
// data files, writing a setup sheet, help and version) run here and end the
// program; otherwise the screens start, with the file named, if any.
namespace CommandLine {

struct Outcome {
    std::optional<int> ExitCode; // set: a command ran and the program ends with this
    // Else: the file to open at start, as its bytes were given (a name that
    // is not valid UTF-8 must not become a lookalike of another file's).
    std::optional<QByteArray> FileToOpen;
};

Outcome Run(int argc, char *argv[]);

} // namespace CommandLine
