#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QTextStream>

// tapping-setup --import-dxf DRAWING.dxf --material SUS|SS --height MM
//     [--chamfer ON|OFF] [--origin outline|drawing] [--order x|drawing] DATAFILE
// takes the holes of a drawing into a data file without a window. Its
// options are declared with their help in the command table of
// app/CommandLine.cpp; these are their names. Exit statuses are the
// commands' own (app/CommandSupport.h): 0 taken, 1 refused with the data
// file unchanged, 2 a wrong command line.
namespace ImportDxfOption {
inline const QString Import = QStringLiteral("import-dxf");
inline const QString Material = QStringLiteral("material");
inline const QString Height = QStringLiteral("height");
inline const QString Chamfer = QStringLiteral("chamfer");
inline const QString Origin = QStringLiteral("origin");
inline const QString Order = QStringLiteral("order");
} // namespace ImportDxfOption

// Runs the import the parsed command line asks for; says what was taken on
// out and why nothing was on err. Returns the exit status.
int RunImportDxf(const QCommandLineParser &parser, QTextStream &out, QTextStream &err);
