#pragma once

#include "store/OpenFile.h"

#include <QString>
#include <QTextStream>

#include <optional>

// What every command of the command line shares: its exit statuses, its two
// streams, its language and the one way it opens a data file.
namespace CommandLine {

// Exit statuses of the commands.
enum Status : int {
    Clean = 0,      // done, nothing found
    Findings = 1,   // --check found something
    Refused = 1,    // a file the window would have asked about; nothing written
    NotWritten = 1, // the output could not be written
    Unreadable = 2, // a file could not be read or checked
    Usage = 2,      // the command line itself is wrong
};

// Standard output carries what a command found or did; standard error why
// something could not be done. Both as UTF-8.
QTextStream &Out();
QTextStream &Err();

// English where the locale asks for the C locale or English (LANG=C in a
// script), Japanese otherwise, as the program speaks.
bool English();
QString Say(const char16_t *japanese, const char *english);

// What a command means to do with the data file it opens, so that it gets
// the answer the window's question would need.
enum class Use {
    Check,   // --check: lines missing or over are a finding of its own
    Print,   // --pdf: read as "開   く" from outside reads it
    Rewrite, // --import-dxf: saved again as 164 lines
};

struct Refusal {
    QString Message; // "name: why", one line
    int Exit = Refused;
};

// The one opener of every command: reads the data file into file, or says
// why not. A file plainly not operation data, or (to be rewritten) a short
// file, is refused where the window would ask: a command has no one to ask.
std::optional<Refusal> OpenForCommand(OpenFile &file, const QString &path, Use use);

} // namespace CommandLine
