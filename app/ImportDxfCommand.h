#pragma once

#include <QCommandLineParser>
#include <QTextStream>

// tapping-setup --import-dxf DRAWING.dxf --material SUS|SS --height MM
//     [--chamfer ON|OFF] [--origin outline|drawing] [--order x|drawing] DATAFILE
// takes the holes of a drawing into a data file without a window.

// Exit codes of the command.
inline constexpr int ImportDxfTaken = 0;
inline constexpr int ImportDxfRefused = 1; // drawing, holes or file refused; the data file is unchanged
inline constexpr int ImportDxfUsage = 2;   // the command line itself is wrong

// The command's options, for the program's option parser.
void AddImportDxfOptions(QCommandLineParser &parser);
// Only the choices that go with --import-dxf, for a parser that has the option itself.
void AddImportDxfChoices(QCommandLineParser &parser);
// True when the parsed command line asks for the import.
bool ImportDxfRequested(const QCommandLineParser &parser);
// Runs the import the parsed command line asks for; says what was taken on
// out and why nothing was on err. Returns the exit code.
int RunImportDxf(const QCommandLineParser &parser, QTextStream &out, QTextStream &err);
